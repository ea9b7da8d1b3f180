// SPDX-License-Identifier: MIT
// The reads the trees of a volume share: path tables and directory areas.
#include "discimage/volume_reading.h"

#include <algorithm>

#include "core/errors.h"
#include "discimage/iso_layout.h"
#include "discimage/sector_buffer.h"

namespace Ostrak {

namespace {

// Path tables of real discs take a few sectors; a larger one is not a volume.
constexpr std::uint32_t maxPathTableSize = 4u << 20;

}  // namespace

ExtentJoin::Step ExtentJoin::next(const Buffer& area, const String& folder,
                                  const String& identifier, std::uint32_t pos,
                                  std::uint32_t& length) {
    const bool more = (area.getU8(pos + DirRecord::flags) & DirRecord::flagMultiExtent) != 0;
    const std::uint64_t extent = area.getU32LE(pos + DirRecord::extent);
    const std::uint32_t attributeBlocks = area.getU8(pos + DirRecord::attributeLength);
    const std::uint32_t partLength = area.getU32LE(pos + DirRecord::dataLength);
    // Every extent but the last fills whole blocks, so the next one starts after it.
    if (more && partLength % userDataSize != 0) return Step::Malformed;
    Step step = Step::First;
    if (open_) {
        if (!(folder == folder_) || !(identifier == identifier_) || attributeBlocks != 0 ||
            extent != nextExtent_) {
            return Step::Malformed;
        }
        length_ += partLength;
        if (length_ > 0xFFFFFFFFu) return Step::Malformed;
        step = Step::Part;
    } else {
        folder_ = folder;
        identifier_ = identifier;
        length_ = partLength;
    }
    nextExtent_ = extent + attributeBlocks + partLength / userDataSize;
    open_ = more;
    length = static_cast<std::uint32_t>(length_);
    return step;
}

bool VolumeReading::fail() const {
    errorRecord.raise(ErrorDomain::Iso, notValidError(volume.kind), source.name());
    return false;
}

bool VolumeReading::readPathTable(std::uint32_t size, std::uint32_t lba, std::uint32_t rootExtent,
                                  std::uint32_t& maxDir) {
    if (size == 0 || size > maxPathTableSize) {
        return fail();
    }
    Buffer& table = work;
    if (volume.kind == kImagePs1) {
        // A table longer than one sector continues in the user data of the next raw
        // sectors, so it is gathered sector by sector.
        const std::uint32_t sectors =
            static_cast<std::uint32_t>(roundUp(size, userDataSize) / userDataSize);
        if (!source.read(volume.base + std::uint64_t{lba} * RawSector::size,
                         sectors * static_cast<std::uint32_t>(RawSector::size), table)) {
            return false;
        }
        rawToUserData(table);
    } else if (!source.read(volume.base + std::uint64_t{lba} * userDataSize, size, table)) {
        return false;
    }
    maxDir = rootExtent;
    for (std::uint32_t pos = 0; pos < size; pos += PathRecord::length(table.getU8(pos))) {
        maxDir = std::max(maxDir, table.getU32LE(pos + PathRecord::extent));
    }
    return true;
}

bool VolumeReading::readDirectoryArea(Buffer& area, std::uint64_t areaOffset,
                                      std::uint32_t rootExtent, std::uint32_t maxDir) {
    if (!source.read(volume.userDataOffset(maxDir), userDataSize, work)) {
        return false;
    }
    const std::uint64_t lastLength = work.getU32LE(DirRecord::dataLength);
    const std::uint64_t leading = std::uint64_t{maxDir - rootExtent} * userDataSize;
    std::uint64_t bytes = leading + lastLength;
    if (volume.kind == kImagePs1) {
        // Whole raw sectors; a last directory shorter than a sector still takes one.
        const std::uint64_t sectors = roundUp(bytes, userDataSize) / userDataSize;
        bytes = sectors * RawSector::size;
    }
    if (bytes == 0 || bytes > maxDirectoryArea) {
        return fail();
    }
    if (!source.read(areaOffset, static_cast<std::uint32_t>(bytes), area)) {
        return false;
    }
    if (volume.kind == kImagePs1) {
        rawToUserData(area);
    }
    return true;
}

}  // namespace Ostrak
