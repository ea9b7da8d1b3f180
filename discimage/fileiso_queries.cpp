// SPDX-License-Identifier: MIT
// FileIso: queries on its file table (names, sizes, sectors).
#include "discimage/fileiso.h"
#include "discimage/sector.h"

namespace Ostrak {

String FileIso::path() const { return source_->name().text(); }

bool FileIso::fileName(std::uint32_t index, String& out) const {
    if (index >= volume_.fileCount) {
        return false;
    }
    out = volume_.rows[index].path.text();
    return true;
}

std::uint32_t FileIso::fileSize(std::uint32_t index) const {
    if (index >= volume_.rows.size() || volume_.rows[index].isAbsent != 0) {
        return 0;
    }
    return volume_.rows[index].dataLength;
}

std::int64_t FileIso::findRow(const char* name, bool stopAtAbsent, bool associated) const {
    // Row paths are relative to the volume's root: a leading separator names the
    // same row on every system.
    if (name[0] == '\\' || name[0] == '/') ++name;
    const Dir wanted(name, false, kPathFile);
    for (std::uint32_t i = 0; i < volume_.rows.size(); ++i) {
        if (stopAtAbsent && volume_.rows[i].isAbsent != 0) {
            return -1;
        }
        // An associated file carries its main file's name; the name means the main file.
        if ((volume_.rows[i].isAssociated != 0) == associated &&
            volume_.rows[i].path.text() == wanted.text()) {
            return i;
        }
    }
    return -1;
}

std::uint32_t FileIso::fileSize(const char* name) const {
    const std::int64_t row = findRow(name, true);
    return row < 0 || volume_.rows[row].isAbsent != 0 ? 0 : volume_.rows[row].dataLength;
}

std::uint32_t FileIso::fileLba(std::uint32_t index) const {
    if (index >= volume_.rows.size()) {
        return 0;
    }
    return static_cast<std::uint32_t>(plan_.placement(index).destRelative / volume_.sectorSize());
}

std::uint32_t FileIso::fileLba(const char* name) const {
    const std::int64_t row = findRow(name, false);
    return row < 0 ? 0 : fileLba(static_cast<std::uint32_t>(row));
}

bool FileIso::hasFile(const char* name) const { return findRow(name, false) >= 0; }

bool FileIso::associatedFile(const char* name, std::uint32_t& index) const {
    const std::int64_t row = findRow(name, false, true);
    if (row < 0) return false;
    index = static_cast<std::uint32_t>(row);
    return true;
}

}  // namespace Ostrak
