// SPDX-License-Identifier: MIT
#include "discimage/directory_walk.h"

#include <algorithm>

#include "discimage/iso_layout.h"
#include "discimage/sector.h"

namespace Ostrak {

namespace {

// Deeper nesting than any disc uses (ECMA-119 allows eight levels); also bounds the
// walk's stack.
constexpr std::uint32_t maxDirectoryDepth = 256;

}  // namespace

DirectoryWalk::DirectoryWalk(const Buffer& area, std::uint32_t rootExtent, bool wide)
    : area_(area),
      rootExtent_(rootExtent),
      wide_(wide),
      visited_(roundUp(area.size(), userDataSize) / userDataSize, false) {
    levels_.push_back(
        {0, static_cast<std::uint32_t>(std::min<std::uint64_t>(userDataSize, area.size())), 0, 0});
    visited_[0] = true;
}

DirectoryWalk::Step DirectoryWalk::next(std::uint32_t& recordPos, String& identifier) {
    while (!levels_.empty()) {
        Level& level = levels_.back();
        const std::uint32_t pos = level.position;
        const std::uint8_t length = pos < level.end ? area_.getU8(pos + DirRecord::length) : 0;
        if (length == 0) {
            skipPadding(level);
            continue;
        }
        if (length < DirRecord::identifier + 1 || std::uint64_t{pos} + length > area_.size()) {
            return Step::Malformed;
        }
        level.position = pos + length;
        // The records of the directory itself and of its parent have a one-byte
        // identifier, 0 and 1; a UCS-2 name may start with either byte.
        const std::uint32_t idLength = area_.getU8(pos + DirRecord::identifierLength);
        const std::uint8_t firstId =
            wide_ && idLength != 1 ? 0xFF : area_.getU8(pos + DirRecord::identifier);
        if (firstId == 0) {
            // The directory's own record gives its length.
            const std::uint64_t end =
                std::uint64_t{level.start} + area_.getU32LE(pos + DirRecord::dataLength);
            level.end = static_cast<std::uint32_t>(std::min<std::uint64_t>(end, area_.size()));
            continue;
        }
        if (firstId == 1) {
            continue;
        }
        identifier = identifierAt(pos, length);
        if ((area_.getU8(pos + DirRecord::flags) & DirRecord::flagDirectory) == 0) {
            recordPos = pos;
            return Step::File;
        }
        if (!enter(pos, identifier)) {
            return Step::Malformed;
        }
    }
    return Step::End;
}

// Records never cross a sector: at a zero length byte the rest of the sector is
// padding, and after the last sector the directory is done.
void DirectoryWalk::skipPadding(Level& level) {
    const std::uint32_t pos = level.position;
    const std::uint64_t next = roundUp(std::uint64_t{pos} + 1, userDataSize);
    if (pos < level.end && next < level.end) {
        level.position = static_cast<std::uint32_t>(next);
        return;
    }
    folder_.resize(level.folderLength);
    levels_.pop_back();
}

// The identifier is as long as its length byte says; System Use data (Rock Ridge)
// may follow it without a zero byte between.
String DirectoryWalk::identifierAt(std::uint32_t pos, std::uint8_t length) const {
    const std::uint32_t idLength = area_.getU8(pos + DirRecord::identifierLength);
    const std::uint32_t room = length - DirRecord::identifier;
    return area_.textAt(pos + DirRecord::identifier,
                        idLength != 0 && idLength <= room ? idLength : room);
}

// Each directory is walked once: a second visit means a loop or a shared directory,
// neither of which a volume has.
bool DirectoryWalk::enter(std::uint32_t pos, const String& identifier) {
    const std::uint32_t extent = area_.getU32LE(pos + DirRecord::extent);
    const std::uint64_t start = (std::uint64_t{extent} - rootExtent_) * userDataSize;
    if (extent < rootExtent_ || start >= area_.size() || visited_[start / userDataSize] ||
        levels_.size() >= maxDirectoryDepth) {
        return false;
    }
    visited_[start / userDataSize] = true;
    const std::uint32_t parentLength = folder_.size();
    folder_.append(identifier).appendChar('\\');
    levels_.push_back(
        {static_cast<std::uint32_t>(start),
         static_cast<std::uint32_t>(std::min<std::uint64_t>(start + userDataSize, area_.size())),
         static_cast<std::uint32_t>(start), parentLength});
    return true;
}

}  // namespace Ostrak
