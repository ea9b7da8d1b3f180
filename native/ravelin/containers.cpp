// SPDX-License-Identifier: MIT
#include "native/ravelin/containers.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/byte_order.h"
#include "discimage/edc.h"
#include "native/ravelin/filecopy.h"
#include "native/ravelin/workfolder.h"
#include "platform/file.h"
#include "platform/folder_handle.h"

namespace Ostrak::Ravelin {
namespace {

using Platform::File;
using Platform::FolderHandle;
using Platform::OpenMode;

// Offsets are signed 32-bit words, so a rebuilt container ends below 2 GiB.
constexpr std::uint64_t kMaxContainerSize = std::numeric_limits<std::int32_t>::max();

// The split record: its head (magic, version, kind, count, file header), one entry per
// part (size, header) and the check.
constexpr char kRecordMagic[8] = {'R', 'V', 'L', 'S', 'P', 'L', 'I', 'T'};
constexpr std::uint32_t kRecordVersion = 1;
constexpr std::size_t kRecordHead = 8 + 4 + 4 + 4 + kDrpHeaderSize;
constexpr std::size_t kRecordPart = 4 + kDrpHeaderSize;
constexpr std::size_t kRecordCheck = 4;
constexpr std::size_t kLargestRecord = kRecordHead + kMaxParts * kRecordPart + kRecordCheck;

std::uint32_t recordCheck(std::span<const std::uint8_t> bytes) {
    return computeEdc(bytes.data(), 0, static_cast<std::uint32_t>(bytes.size()) - 1);
}

// Reads the cpt part count and its N + 1 offsets.
Result readCptTable(File& container, std::uint64_t length, std::vector<std::int64_t>& offsets) {
    std::uint32_t word = 0;
    if (!readWord(container, word)) return TooLarge;
    auto count = static_cast<std::int32_t>(word);
    if (count < 0 || count > kMaxParts) return TooLarge;
    for (std::int32_t i = 0; i <= count; ++i) {
        if (!readWord(container, word)) return TooLarge;
        offsets.push_back(static_cast<std::int32_t>(word));
    }
    return offsetsAreSound(offsets, length, 0) ? Success : TooLarge;
}

// Reads the drp offset list up to its zero word, then adds the file length.
Result readDrpTable(File& container, std::uint64_t length, std::vector<std::int64_t>& offsets) {
    for (;;) {
        std::uint32_t word = 0;
        if (!readWord(container, word)) return TooLarge;
        if (word == 0) break;
        if (offsets.size() == kMaxParts) return TooLarge;
        offsets.push_back(static_cast<std::int32_t>(word));
    }
    offsets.push_back(static_cast<std::int64_t>(length));
    return offsetsAreSound(offsets, length, kDrpHeaderSize) ? Success : TooLarge;
}

// Reads the table of the container of that kind (for drp its file header first).
Result readTable(ContainerKind kind, File& container, std::uint64_t length, SplitRecord& record,
                 std::vector<std::int64_t>& offsets) {
    if (kind == ContainerKind::Cpt) return readCptTable(container, length, offsets);
    if (!container.read(record.fileHeader.data(), kDrpHeaderSize)) return TooLarge;
    return readDrpTable(container, length, offsets);
}

Result writeBytes(File& file, const std::vector<std::uint8_t>& bytes) {
    return file.write(bytes.data(), bytes.size()) ? Success : FileNotOpened;
}

Result split(ContainerKind kind, const std::string& folder, const std::string& name) {
    const Result missing = kind == ContainerKind::Cpt ? FileNotOpened : ImageNotOpened;
    if (!isNameInsideFolder(name)) return FileNotOpened;
    Place place;
    File container;
    std::uint64_t length = 0;
    if (!reachName(folder, name, place) ||
        !place.folder.openFile(container, place.leaf, OpenMode::Read, false) ||
        !container.size(length)) {
        return missing;
    }
    const std::string partsName = place.leaf + "_";
    FolderHandle parts;
    if (!place.folder.nameFits(partsName) || !place.folder.makeFolder(partsName) ||
        !parts.openChild(place.folder, partsName)) {
        return FileNotOpened;
    }
    SplitRecord record;
    record.kind = kind;
    std::vector<std::int64_t> offsets;
    if (Result read = readTable(kind, container, length, record, offsets); read != Success)
        return read;

    // The parts about to be written are no longer those of an earlier split.
    static_cast<void>(parts.removeFile(kSplitRecordName));
    const std::uint64_t headerSize = kind == ContainerKind::Drp ? kDrpHeaderSize : 0;
    for (std::size_t i = 0; i + 1 < offsets.size(); ++i) {
        SplitRecord::Part part;
        if (!container.seek(offsets[i]) || !container.read(part.header.data(), headerSize))
            return FileNotOpened;
        part.size = static_cast<std::uint32_t>(offsets[i + 1] - offsets[i] - headerSize);
        Result written = writeAside(parts, numberedName(static_cast<int>(i)), [&](File& file) {
            return container.seek(offsets[i] + headerSize) && copyBytes(container, file, part.size)
                       ? Success
                       : FileNotOpened;
        });
        if (written != Success) return written;
        record.parts.push_back(part);
    }
    const std::vector<std::uint8_t> bytes = encodeSplitRecord(record);
    Result recorded =
        writeAside(parts, kSplitRecordName, [&](File& file) { return writeBytes(file, bytes); });
    if (recorded != Success) return recorded;
    return place.folder.removeOpenFile(place.leaf, container) ? Success : FileNotOpened;
}

// Holds the folder of name and its parts folder, and reads the split record there.
Result openSplit(const std::string& folder, const std::string& name, Place& place,
                 FolderHandle& parts, SplitRecord& record) {
    if (!reachName(folder, name, place)) return FileNotOpened;
    const std::string partsName = place.leaf + "_";
    if (!parts.openChild(place.folder, partsName))
        return place.folder.isFree(partsName) ? ImageNotOpened : FileNotOpened;
    File file;
    std::uint64_t size = 0;
    if (!parts.openFile(file, kSplitRecordName, OpenMode::Read, false))
        return parts.isFree(kSplitRecordName) ? ImageNotOpened : FileNotOpened;
    if (!file.size(size)) return FileNotOpened;
    if (size > kLargestRecord) return TooLarge;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (!file.read(bytes.data(), bytes.size())) return FileNotOpened;
    return decodeSplitRecord(bytes, record) ? Success : TooLarge;
}

// The container being written: its file, the parts it packs and the offsets written.
struct Packing {
    File& file;
    const FolderHandle& parts;
    std::uint64_t position = 0;
    std::vector<std::int64_t> offsets;
};

// Appends part file index, padded with 0x77 to a multiple of 4 bytes, to the
// container. The part file itself is not changed.
Result appendPart(Packing& packing, int index) {
    static const std::uint8_t kPadding[3] = {0x77, 0x77, 0x77};
    File part;
    std::uint64_t length = 0;
    if (!packing.parts.openFile(part, numberedName(index), OpenMode::Read, true) ||
        !part.size(length)) {
        return FileNotOpened;
    }
    std::uint64_t padding = (4 - length % 4) % 4;
    if (packing.position > kMaxContainerSize ||
        length + padding > kMaxContainerSize - packing.position) {
        return TooLarge;
    }
    if (!copyBytes(part, packing.file, length) ||
        !packing.file.write(kPadding, static_cast<std::size_t>(padding))) {
        return FileNotOpened;
    }
    packing.position += length + padding;
    return Success;
}

// Reads the table of the finished container back as a split reads it; a container
// that does not split back into the parts just written is refused.
Result checkSplitsBack(Packing& packing, std::uint64_t tableStart,
                       Result (*readTable)(File&, std::uint64_t, std::vector<std::int64_t>&)) {
    std::uint64_t length = 0;
    std::vector<std::int64_t> offsets;
    if (!packing.file.size(length) || !packing.file.seek(tableStart)) return FileNotOpened;
    if (readTable(packing.file, length, offsets) != Success || offsets != packing.offsets)
        return TooLarge;
    return Success;
}

Result writeWords(File& file, std::uint64_t at, std::span<const std::int64_t> words) {
    bool written = file.seek(at);
    for (std::int64_t word : words)
        written = written && writeWord(file, static_cast<std::uint32_t>(word));
    return written ? Success : FileNotOpened;
}

Result packCpt(Packing& packing, const SplitRecord& record) {
    const auto count = static_cast<int>(record.parts.size());
    packing.position = 4 * static_cast<std::uint64_t>(count) + 8;
    if (!packing.file.seek(packing.position)) return FileNotOpened;
    for (int i = 0; i < count; ++i) {
        packing.offsets.push_back(static_cast<std::int64_t>(packing.position));
        if (Result appended = appendPart(packing, i); appended != Success) return appended;
    }
    packing.offsets.push_back(static_cast<std::int64_t>(packing.position));
    const std::int64_t head[] = {count};
    Result written = writeWords(packing.file, 0, head);
    if (written == Success) written = writeWords(packing.file, 4, packing.offsets);
    return written == Success ? checkSplitsBack(packing, 0, readCptTable) : written;
}

Result packDrp(Packing& packing, const SplitRecord& record) {
    const auto count = static_cast<int>(record.parts.size());
    // The list ends at the first part's header when that begins with a zero word;
    // otherwise a zero word of the rebuild's own ends it.
    const bool ownEnd = count == 0 || readLe32(record.parts[0].header.data()) != 0;
    packing.position = kDrpHeaderSize + 4 * static_cast<std::uint64_t>(count) + (ownEnd ? 4 : 0);
    if (!packing.file.write(record.fileHeader.data(), kDrpHeaderSize) ||
        !packing.file.seek(packing.position)) {
        return FileNotOpened;
    }
    for (int i = 0; i < count; ++i) {
        packing.offsets.push_back(static_cast<std::int64_t>(packing.position));
        if (!packing.file.write(record.parts[i].header.data(), kDrpHeaderSize))
            return FileNotOpened;
        packing.position += kDrpHeaderSize;
        if (Result appended = appendPart(packing, i); appended != Success) return appended;
    }
    std::vector<std::int64_t> list = packing.offsets;
    if (ownEnd) list.push_back(0);
    packing.offsets.push_back(static_cast<std::int64_t>(packing.position));
    Result written = writeWords(packing.file, kDrpHeaderSize, list);
    return written == Success ? checkSplitsBack(packing, kDrpHeaderSize, readDrpTable) : written;
}

// Once the new container is in place: the record goes first, so that what a failure
// leaves is never a record whose parts are gone.
Result removeSplit(const Place& place, FolderHandle& parts, int count) {
    if (!parts.removeFile(kSplitRecordName)) return FileNotOpened;
    bool removed = true;
    for (int i = 0; i < count; ++i) removed = parts.removeFile(numberedName(i)) && removed;
    parts.close();
    // Only an empty folder goes; files the host put there stay with it.
    static_cast<void>(place.folder.removeFolder(place.leaf + "_"));
    return removed ? Success : FileNotOpened;
}

Result rebuild(ContainerKind kind, const std::string& folder, const std::string& name) {
    Place place;
    FolderHandle parts;
    SplitRecord record;
    if (Result opened = openSplit(folder, name, place, parts, record); opened != Success)
        return opened;
    if (record.kind != kind) return ImageNotOpened;
    Result packed = writeAside(place.folder, place.leaf, [&](File& file) {
        Packing packing{file, parts, 0, {}};
        return kind == ContainerKind::Cpt ? packCpt(packing, record) : packDrp(packing, record);
    });
    if (packed != Success) return packed;
    return removeSplit(place, parts, static_cast<int>(record.parts.size()));
}

}  // namespace

std::vector<std::uint8_t> encodeSplitRecord(const SplitRecord& record) {
    std::vector<std::uint8_t> bytes(kRecordHead + record.parts.size() * kRecordPart + kRecordCheck);
    std::memcpy(bytes.data(), kRecordMagic, sizeof kRecordMagic);
    writeLe32(bytes.data() + 8, kRecordVersion);
    writeLe32(bytes.data() + 12, static_cast<std::uint32_t>(record.kind));
    writeLe32(bytes.data() + 16, static_cast<std::uint32_t>(record.parts.size()));
    std::memcpy(bytes.data() + 20, record.fileHeader.data(), kDrpHeaderSize);
    std::uint8_t* at = bytes.data() + kRecordHead;
    for (const SplitRecord::Part& part : record.parts) {
        writeLe32(at, part.size);
        std::memcpy(at + 4, part.header.data(), kDrpHeaderSize);
        at += kRecordPart;
    }
    writeLe32(at, recordCheck(std::span(bytes).first(bytes.size() - kRecordCheck)));
    return bytes;
}

bool decodeSplitRecord(std::span<const std::uint8_t> bytes, SplitRecord& record) {
    if (bytes.size() < kRecordHead + kRecordCheck ||
        std::memcmp(bytes.data(), kRecordMagic, sizeof kRecordMagic) != 0 ||
        readLe32(bytes.data() + 8) != kRecordVersion) {
        return false;
    }
    const std::uint32_t kind = readLe32(bytes.data() + 12);
    const std::uint32_t count = readLe32(bytes.data() + 16);
    if ((kind != 1 && kind != 2) || count > kMaxParts ||
        bytes.size() != kRecordHead + count * kRecordPart + kRecordCheck ||
        readLe32(bytes.data() + bytes.size() - kRecordCheck) !=
            recordCheck(bytes.first(bytes.size() - kRecordCheck))) {
        return false;
    }
    record.kind = static_cast<ContainerKind>(kind);
    std::memcpy(record.fileHeader.data(), bytes.data() + 20, kDrpHeaderSize);
    record.parts.resize(count);
    const std::uint8_t* at = bytes.data() + kRecordHead;
    for (SplitRecord::Part& part : record.parts) {
        part.size = readLe32(at);
        std::memcpy(part.header.data(), at + 4, kDrpHeaderSize);
        at += kRecordPart;
    }
    return true;
}

bool offsetsAreSound(std::span<const std::int64_t> offsets, std::uint64_t fileLength,
                     std::uint64_t minimumPart) {
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        if (offsets[i] < 0 || static_cast<std::uint64_t>(offsets[i]) > fileLength) return false;
        if (i > 0 && (offsets[i] < offsets[i - 1] ||
                      static_cast<std::uint64_t>(offsets[i] - offsets[i - 1]) < minimumPart)) {
            return false;
        }
    }
    return true;
}

Result cptSplit(const std::string& folder, const std::string& name) {
    return split(ContainerKind::Cpt, folder, name);
}

Result drpSplit(const std::string& folder, const std::string& name) {
    return split(ContainerKind::Drp, folder, name);
}

Result cptRebuild(const std::string& folder, const std::string& name) {
    return rebuild(ContainerKind::Cpt, folder, name);
}

Result drpRebuild(const std::string& folder, const std::string& name) {
    return rebuild(ContainerKind::Drp, folder, name);
}

Result readSplitRecord(const std::string& folder, const std::string& name, SplitRecord& record) {
    Place place;
    Platform::FolderHandle parts;
    return openSplit(folder, name, place, parts, record);
}

}  // namespace Ostrak::Ravelin
