// SPDX-License-Identifier: MIT
#include "native/ravelin/containers.h"

#include <cstdint>
#include <limits>

#include "core/byte_order.h"
#include "native/ravelin/filecopy.h"
#include "native/ravelin/workfolder.h"
#include "platform/file.h"
#include "platform/folder.h"

namespace Ostrak::Ravelin {
namespace {

using Platform::File;
using Platform::OpenMode;

// Offsets are signed 32-bit words, so a rebuilt container ends below 2 GiB.
constexpr std::uint64_t kMaxContainerSize = std::numeric_limits<std::int32_t>::max();
// Appended to the container's name for the file a rebuild writes.
constexpr const char* kTemporarySuffix = ".rebuild~";

Result makePartsFolder(const std::string& path) {
    if (Platform::makeFolder(path.c_str())) return Success;
    return Platform::isFolder(parentFolder(path).c_str()) ? FileNotOpened : ParentFolderMissing;
}

// Copies the length bytes at offset of the container into part file index of the
// parts folder.
Result writePart(File& container, const std::string& parts, int index, std::uint64_t offset,
                 std::uint64_t length) {
    File part;
    if (!part.open(numberedPath(parts, index).c_str(), OpenMode::Truncate, true))
        return FileNotOpened;
    if (!container.seek(offset) || !copyBytes(container, part, length)) return FileNotOpened;
    return Success;
}

// True when a split of name may write its parts folder and part files 0 to count - 1:
// none of them, nor a folder on the way, is a symbolic link.
bool partsStayInside(const std::string& folder, const std::string& name, int count) {
    if (passesThroughLink(folder, name + "_")) return false;
    std::string parts = partsFolder(childPath(folder, name));
    for (int i = 0; i < count; ++i) {
        if (Platform::isLink(numberedPath(parts, i).c_str())) return false;
    }
    return true;
}

Result deleteContainer(File& container, const std::string& path) {
    container.close();
    Platform::removeFile(path.c_str());
    return Success;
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

// The container being rebuilt: its temporary file and the offsets written into it.
struct Rebuild {
    std::string path;
    std::string parts;
    std::string temporary;
    File file;
    std::uint64_t position = 0;
    std::vector<std::int64_t> offsets;
};

// Appends part file index, padded with 0x77 to a multiple of 4 bytes, to the
// container. The part file itself is not changed.
Result appendPart(Rebuild& rebuild, int index) {
    static const std::uint8_t kPadding[3] = {0x77, 0x77, 0x77};
    File part;
    std::uint64_t length = 0;
    if (!part.open(numberedPath(rebuild.parts, index).c_str(), OpenMode::Read, true) ||
        !part.size(length)) {
        return FileNotOpened;
    }
    std::uint64_t padding = (4 - length % 4) % 4;
    if (rebuild.position > kMaxContainerSize ||
        length + padding > kMaxContainerSize - rebuild.position) {
        return TooLarge;
    }
    if (!copyBytes(part, rebuild.file, length) ||
        !rebuild.file.write(kPadding, static_cast<std::size_t>(padding))) {
        return FileNotOpened;
    }
    rebuild.position += length + padding;
    return Success;
}

// Reads the table of the finished temporary container back as a split reads it; a
// container that does not split back into the parts just written is refused.
template <typename ReadTable>
Result checkSplitsBack(Rebuild& rebuild, std::uint64_t tableStart, ReadTable readTable) {
    std::uint64_t length = 0;
    std::vector<std::int64_t> offsets;
    if (!rebuild.file.size(length) || !rebuild.file.seek(tableStart)) return FileNotOpened;
    if (readTable(rebuild.file, length, offsets) != Success || offsets != rebuild.offsets)
        return TooLarge;
    return Success;
}

// Puts the temporary container in the old one's place, then deletes the parts and
// their folder.
Result replaceContainer(Rebuild& rebuild, int partCount) {
    if (!rebuild.file.flush()) return FileNotOpened;
    rebuild.file.close();
    if (!Platform::replaceFile(rebuild.temporary.c_str(), rebuild.path.c_str()))
        return FileNotOpened;
    for (int i = 0; i < partCount; ++i)
        Platform::removeFile(numberedPath(rebuild.parts, i).c_str());
    Platform::removeFolder(rebuild.parts.c_str());
    return Success;
}

// The checks every rebuild makes before it writes anything, and its files' names.
Result startRebuild(const std::string& splitName, const std::string& folder,
                    const std::string& name, Rebuild& rebuild) {
    if (!isNameInsideFolder(name)) return FileNotOpened;
    if (splitName.empty() || normalisedName(name) != splitName) return ImageNotOpened;
    if (passesThroughLink(folder, name + kTemporarySuffix) || passesThroughLink(folder, name + "_"))
        return FileNotOpened;
    rebuild.path = childPath(folder, name);
    rebuild.parts = partsFolder(rebuild.path);
    rebuild.temporary = rebuild.path + kTemporarySuffix;
    return rebuild.file.open(rebuild.temporary.c_str(), OpenMode::Truncate, false) ? Success
                                                                                   : FileNotOpened;
}

// Ends a rebuild: on success the new container replaces the old one; on failure the
// temporary file goes and everything else stays as it was.
Result finishRebuild(Rebuild& rebuild, Result result, int partCount) {
    if (result == Success) result = replaceContainer(rebuild, partCount);
    if (result != Success) {
        rebuild.file.close();
        Platform::removeFile(rebuild.temporary.c_str());
    }
    return result;
}

}  // namespace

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

Result cptSplit(CptState& state, const std::string& folder, const std::string& name) {
    if (!isNameInsideFolder(name)) return FileNotOpened;
    std::string path = childPath(folder, name);
    File container;
    std::uint64_t length = 0;
    if (!container.open(path.c_str(), OpenMode::Read, false) || !container.size(length))
        return FileNotOpened;
    if (!partsStayInside(folder, name, 0)) return FileNotOpened;
    std::string parts = partsFolder(path);
    if (Result made = makePartsFolder(parts); made != Success) return made;
    std::vector<std::int64_t> offsets;
    if (Result read = readCptTable(container, length, offsets); read != Success) return read;

    auto count = static_cast<std::int32_t>(offsets.size() - 1);
    if (!partsStayInside(folder, name, count)) return FileNotOpened;
    for (int i = 0; i < count; ++i) {
        Result written = writePart(container, parts, i, offsets[i], offsets[i + 1] - offsets[i]);
        if (written != Success) return written;
    }
    state = CptState{count, normalisedName(name)};
    return deleteContainer(container, path);
}

Result cptRebuild(CptState& state, const std::string& folder, const std::string& name) {
    Rebuild rebuild;
    if (Result started = startRebuild(state.container, folder, name, rebuild); started != Success)
        return started;
    int count = state.partCount;
    rebuild.position = 4 * static_cast<std::uint64_t>(count) + 8;
    Result result = rebuild.file.seek(rebuild.position) ? Success : FileNotOpened;
    for (int i = 0; i < count && result == Success; ++i) {
        rebuild.offsets.push_back(static_cast<std::int64_t>(rebuild.position));
        result = appendPart(rebuild, i);
    }
    if (result == Success) {
        rebuild.offsets.push_back(static_cast<std::int64_t>(rebuild.position));
        bool written =
            rebuild.file.seek(0) && writeWord(rebuild.file, static_cast<std::uint32_t>(count));
        for (std::int64_t offset : rebuild.offsets)
            written = written && writeWord(rebuild.file, static_cast<std::uint32_t>(offset));
        result = written ? checkSplitsBack(rebuild, 0, readCptTable) : FileNotOpened;
    }
    result = finishRebuild(rebuild, result, count);
    if (result == Success) state = CptState{};
    return result;
}

Result drpSplit(DrpState& state, const std::string& folder, const std::string& name) {
    if (!isNameInsideFolder(name)) return FileNotOpened;
    std::string path = childPath(folder, name);
    File container;
    std::uint64_t length = 0;
    if (!container.open(path.c_str(), OpenMode::Read, false) || !container.size(length))
        return ImageNotOpened;
    if (!partsStayInside(folder, name, 0)) return FileNotOpened;
    std::string parts = partsFolder(path);
    if (Result made = makePartsFolder(parts); made != Success) return made;
    DrpState split;
    if (!container.read(split.fileHeader.data(), split.fileHeader.size())) return TooLarge;
    std::vector<std::int64_t> offsets;
    if (Result read = readDrpTable(container, length, offsets); read != Success) return read;

    split.partCount = static_cast<std::int32_t>(offsets.size() - 1);
    if (!partsStayInside(folder, name, split.partCount)) return FileNotOpened;
    for (int i = 0; i < split.partCount; ++i) {
        File part;
        if (!part.open(numberedPath(parts, i).c_str(), OpenMode::Truncate, true))
            return FileNotOpened;
        auto& partHeader = split.partHeaders[i];
        if (!container.seek(offsets[i]) || !container.read(partHeader.data(), partHeader.size())) {
            return FileNotOpened;
        }
        if (!copyBytes(container, part, offsets[i + 1] - offsets[i] - kDrpHeaderSize))
            return FileNotOpened;
    }
    split.container = normalisedName(name);
    state = std::move(split);
    return deleteContainer(container, path);
}

Result drpRebuild(DrpState& state, const std::string& folder, const std::string& name) {
    Rebuild rebuild;
    if (Result started = startRebuild(state.container, folder, name, rebuild); started != Success)
        return started;
    int count = state.partCount;
    // The list ends at the first part's header when that begins with a zero word;
    // otherwise a zero word of the rebuild's own ends it.
    bool ownEnd = count == 0 || readLe32(state.partHeaders[0].data()) != 0;
    rebuild.position = kDrpHeaderSize + 4 * static_cast<std::uint64_t>(count) + (ownEnd ? 4 : 0);
    bool written = rebuild.file.write(state.fileHeader.data(), kDrpHeaderSize) &&
                   rebuild.file.seek(rebuild.position);
    Result result = written ? Success : FileNotOpened;
    for (int i = 0; i < count && result == Success; ++i) {
        rebuild.offsets.push_back(static_cast<std::int64_t>(rebuild.position));
        if (!rebuild.file.write(state.partHeaders[i].data(), kDrpHeaderSize)) {
            result = FileNotOpened;
            break;
        }
        rebuild.position += kDrpHeaderSize;
        result = appendPart(rebuild, i);
    }
    if (result == Success) {
        written = rebuild.file.seek(kDrpHeaderSize);
        for (std::int64_t offset : rebuild.offsets)
            written = written && writeWord(rebuild.file, static_cast<std::uint32_t>(offset));
        if (ownEnd) written = written && writeWord(rebuild.file, 0);
        rebuild.offsets.push_back(static_cast<std::int64_t>(rebuild.position));
        result = written ? checkSplitsBack(rebuild, kDrpHeaderSize, readDrpTable) : FileNotOpened;
    }
    result = finishRebuild(rebuild, result, count);
    if (result == Success) state = DrpState{};
    return result;
}

}  // namespace Ostrak::Ravelin
