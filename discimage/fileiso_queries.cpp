// SPDX-License-Identifier: MIT
// FileIso: queries on its file table (names, sizes, sectors).
#include "discimage/fileiso.h"
#include "discimage/sector.h"

namespace Ostrak {

String FileIso::path() const { return source_->name().text(); }

bool FileIso::fileName(std::uint32_t index, String& out) const {
    if (index >= fileCount_) {
        return false;
    }
    out = entries_[index].path.text();
    return true;
}

std::uint32_t FileIso::fileSize(std::uint32_t index) const {
    if (index >= entries_.size() || entries_[index].isAbsent != 0) {
        return 0;
    }
    return entries_[index].dataLength;
}

std::int64_t FileIso::findRow(const char* name, bool stopAtAbsent) const {
    // Row paths are relative to the volume's root: a leading separator names the
    // same row on every system.
    if (name[0] == '\\' || name[0] == '/') ++name;
    const Dir wanted(name, false, kPathFile);
    for (std::uint32_t i = 0; i < entries_.size(); ++i) {
        if (stopAtAbsent && entries_[i].isAbsent != 0) {
            return -1;
        }
        if (entries_[i].path.text() == wanted.text()) {
            return i;
        }
    }
    return -1;
}

std::uint32_t FileIso::fileSize(const char* name) const {
    const std::int64_t row = findRow(name, true);
    return row < 0 || entries_[row].isAbsent != 0 ? 0 : entries_[row].dataLength;
}

std::uint32_t FileIso::fileLba(std::uint32_t index) const {
    if (index >= placements_.size()) {
        return 0;
    }
    return static_cast<std::uint32_t>(placements_[index].destRelative / sectorSize());
}

std::uint32_t FileIso::fileLba(const char* name) const {
    const std::int64_t row = findRow(name, false);
    return row < 0 ? 0 : fileLba(static_cast<std::uint32_t>(row));
}

bool FileIso::hasFile(const char* name) const { return findRow(name, false) >= 0; }

}  // namespace Ostrak
