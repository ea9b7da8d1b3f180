// SPDX-License-Identifier: MIT
// The plan of a rebuild: new content for rows, and what it adds to the image.
#include <algorithm>

#include "core/error_codes.h"
#include "core/errors.h"
#include "discimage/fileiso.h"
#include "discimage/iso_layout.h"
#include "discimage/sector.h"

namespace Ostrak {

bool FileIso::replaceRow(std::uint32_t index, std::uint32_t size) {
    const IsoEntry& row = entries_[index];
    IsoPlacement& placement = placements_[index];
    // New content of an XA row or of a pseudo row comes as raw sectors already.
    const bool rawContent =
        kind_ == kImagePs1 && (row.isXa != 0 || row.isIsoEnd != 0 || row.isExtraData != 0);
    const std::uint64_t newSize =
        rawContent ? roundUp(size, RawSector::size) : sizeInImageFor(size);
    const std::uint32_t newDataLength =
        row.isXa != 0 ? static_cast<std::uint32_t>(roundUp(size, RawSector::size) /
                                                   RawSector::size * userDataSize)
                      : size;
    placement.dataLength = newDataLength;
    placement.sizeInImage = static_cast<std::uint32_t>(newSize);
    const std::int64_t planned = layOutRows();
    const auto delta = static_cast<std::int32_t>(planned - planDelta_);
    planDelta_ = planned;
    for (CueTrack& track : tracks_) {
        track.lba += static_cast<std::uint32_t>(delta / static_cast<std::int32_t>(RawSector::size));
    }
    newImageEnd_ += static_cast<std::int64_t>(delta);
    return true;
}

// The row a replacement names: the name is taken in upper case (a-z only), as the
// drivers pass names in either case.
static String upperCaseName(const char* name) {
    String upper(name);
    for (std::uint32_t i = 0; i < upper.size(); ++i) {
        const char c = upper.at(i);
        if (c >= 'a' && c <= 'z') upper.setU8(static_cast<std::uint8_t>(c - 'a' + 'A'), i);
    }
    return upper;
}

bool FileIso::replaceFile(const char* name, const Dir& source, std::uint32_t offset,
                          std::uint32_t size) {
    return replaceContent(name, &source, nullptr, offset, size);
}

bool FileIso::replaceFile(const char* name, const std::uint8_t* data, std::uint32_t offset,
                          std::uint32_t size) {
    return replaceContent(name, nullptr, data, offset, size);
}

// New content for the row name: size bytes from offset of file, or of data.
bool FileIso::replaceContent(const char* name, const Dir* file, const std::uint8_t* data,
                             std::uint32_t offset, std::uint32_t size) {
    const std::int64_t row = findRow(upperCaseName(name).c_str(), false);
    if (row < 0) {
        errorRecord.raise(ErrorDomain::Iso, kIsoNoSuchName);
        errorRecord.text = name;
        return false;
    }
    IsoPlacement& placement = placements_[row];
    placement.sourceFile = file != nullptr ? std::make_unique<Dir>(*file) : nullptr;
    placement.sourceData = data;
    placement.sourceOffset = offset;
    errorRecord.succeed();
    return replaceRow(static_cast<std::uint32_t>(row), size);
}

void FileIso::moveAbsentFile(const char* name, std::uint32_t lba) {
    if (kind_ != kImagePs1) return;
    const std::int64_t row = findRow(name, false);
    if (row < 0 || entries_[row].isAbsent == 0) return;
    const auto shift = static_cast<std::int32_t>(static_cast<std::uint32_t>(
        std::uint64_t{lba} * RawSector::size - placements_[row].destOffset));
    for (std::size_t i = static_cast<std::size_t>(row); i < placements_.size(); ++i) {
        placements_[i].absentShift += static_cast<std::int64_t>(shift);
    }
    layOutRows();
}

std::int32_t FileIso::sizeDelta() const {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(newImageEnd_ - imageFileSize_));
}

std::int64_t FileIso::layOutRows() { return layout_.place(entries_, placements_, baseOffset_); }

}  // namespace Ostrak
