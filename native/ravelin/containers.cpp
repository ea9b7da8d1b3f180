#include "native/ravelin/containers.h"

#include <cstdint>
#include <limits>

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

// Pads part file index, appends it to the container at position and deletes it.
Result appendPart(File& container, const std::string& parts, int index, std::uint64_t& position) {
    std::string path = numberedPath(parts, index);
    padToWordMultiple(path);
    {
        File part;
        std::uint64_t length = 0;
        if (!part.open(path.c_str(), OpenMode::Read, true) || !part.size(length))
            return FileNotOpened;
        if (length > kMaxContainerSize - position) return TooLarge;
        if (!copyBytes(part, container, length)) return FileNotOpened;
        position += length;
    }
    Platform::removeFile(path.c_str());
    return Success;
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
    std::string parts = partsFolder(path);
    if (Result made = makePartsFolder(parts); made != Success) return made;
    std::vector<std::int64_t> offsets;
    if (Result read = readCptTable(container, length, offsets); read != Success) return read;

    state.partCount = static_cast<std::int32_t>(offsets.size() - 1);
    for (int i = 0; i < state.partCount; ++i) {
        Result written = writePart(container, parts, i, offsets[i], offsets[i + 1] - offsets[i]);
        if (written != Success) return written;
    }
    return deleteContainer(container, path);
}

Result cptRebuild(const CptState& state, const std::string& folder, const std::string& name) {
    if (!isNameInsideFolder(name)) return FileNotOpened;
    std::string path = childPath(folder, name);
    std::string parts = partsFolder(path);
    File container;
    if (!container.open(path.c_str(), OpenMode::Truncate, false)) return FileNotOpened;
    int count = state.partCount;
    std::uint64_t position = 4 * static_cast<std::uint64_t>(count) + 8;
    if (!container.seek(position)) return FileNotOpened;

    std::vector<std::uint32_t> offsets;
    for (int i = 0; i < count; ++i) {
        offsets.push_back(static_cast<std::uint32_t>(position));
        if (Result appended = appendPart(container, parts, i, position); appended != Success)
            return appended;
    }
    offsets.push_back(static_cast<std::uint32_t>(position));

    if (!container.seek(0) || !writeWord(container, static_cast<std::uint32_t>(count)))
        return FileNotOpened;
    for (std::uint32_t offset : offsets) {
        if (!writeWord(container, offset)) return FileNotOpened;
    }
    container.close();
    Platform::removeFolder(parts.c_str());
    return Success;
}

Result drpSplit(DrpState& state, const std::string& folder, const std::string& name) {
    if (!isNameInsideFolder(name)) return FileNotOpened;
    std::string path = childPath(folder, name);
    File container;
    std::uint64_t length = 0;
    if (!container.open(path.c_str(), OpenMode::Read, false) || !container.size(length))
        return ImageNotOpened;
    std::string parts = partsFolder(path);
    if (Result made = makePartsFolder(parts); made != Success) return made;
    std::array<std::uint8_t, kDrpHeaderSize> header{};
    if (!container.read(header.data(), header.size())) return TooLarge;
    std::vector<std::int64_t> offsets;
    if (Result read = readDrpTable(container, length, offsets); read != Success) return read;

    state.fileHeader = header;
    state.partCount = static_cast<std::int32_t>(offsets.size() - 1);
    for (int i = 0; i < state.partCount; ++i) {
        File part;
        if (!part.open(numberedPath(parts, i).c_str(), OpenMode::Truncate, true))
            return FileNotOpened;
        auto& partHeader = state.partHeaders[i];
        if (!container.seek(offsets[i]) || !container.read(partHeader.data(), partHeader.size())) {
            return FileNotOpened;
        }
        if (!copyBytes(container, part, offsets[i + 1] - offsets[i] - kDrpHeaderSize))
            return FileNotOpened;
    }
    return deleteContainer(container, path);
}

Result drpRebuild(const DrpState& state, const std::string& folder, const std::string& name) {
    if (!isNameInsideFolder(name)) return FileNotOpened;
    std::string path = childPath(folder, name);
    std::string parts = partsFolder(path);
    File container;
    if (!container.open(path.c_str(), OpenMode::Truncate, false)) return FileNotOpened;
    int count = state.partCount;
    std::uint64_t position = kDrpHeaderSize + 4 * static_cast<std::uint64_t>(count);
    if (!container.write(state.fileHeader.data(), kDrpHeaderSize) || !container.seek(position)) {
        return FileNotOpened;
    }

    std::vector<std::uint32_t> offsets;
    for (int i = 0; i < count; ++i) {
        offsets.push_back(static_cast<std::uint32_t>(position));
        if (!container.write(state.partHeaders[i].data(), kDrpHeaderSize)) return FileNotOpened;
        position += kDrpHeaderSize;
        if (Result appended = appendPart(container, parts, i, position); appended != Success)
            return appended;
    }

    // No terminating word: the first part's header follows the list directly.
    if (!container.seek(kDrpHeaderSize)) return FileNotOpened;
    for (std::uint32_t offset : offsets) {
        if (!writeWord(container, offset)) return FileNotOpened;
    }
    container.close();
    Platform::removeFolder(parts.c_str());
    return Success;
}

}  // namespace Ostrak::Ravelin
