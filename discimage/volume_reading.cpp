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
