// SPDX-License-Identifier: MIT
// An opened ISO 9660 volume as a value: its kind and place in the image file, the
// directory areas of its trees as read, and its file table, one row per file record
// sorted by position, with pseudo rows for what follows the last file.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/buffer.h"
#include "core/error_codes.h"
#include "discimage/el_torito.h"
#include "discimage/file_table.h"
#include "discimage/iso_layout.h"
#include "discimage/sector.h"
#include "discimage/volume_trees.h"

namespace Ostrak {

enum ImageKind : std::uint32_t {
    kImagePs1 = 0,  // raw 2352-byte sectors; files are Form 1 data or XA streams
    kImagePs2 = 1,  // 2048-byte sectors, files padded to 2048 bytes
    kImagePsp = 2,  // 2048-byte sectors, files padded to 32768 bytes
};

// The Iso code of an image that is no valid volume of its kind.
[[nodiscard]] constexpr IsoError notValidError(ImageKind kind) {
    if (kind == kImagePs2) return kIsoNotPs2;
    return kind == kImagePsp ? kIsoNotPsp : kIsoNotPs1;
}

struct Volume {
    ImageKind kind = kImagePs1;
    std::uint64_t base = 0;           // image file byte offset of the volume's sector 0
    std::uint64_t isoEnd = 0;         // image file byte offset where the data track ends
    std::uint64_t imageSize = 0;      // bytes of the image file the volume is read from
    std::uint64_t rootDirOffset = 0;  // image file byte offset of the root directory
    // Where the sectors that never move end: descriptors, path tables and the
    // directories of every tree.
    std::uint64_t minimalEnd = 0;
    Buffer directoryArea;  // the primary directories as user data, from the root's first sector
    JolietTree joliet;
    UdfSide udf;
    BootCatalog boot;
    std::vector<IsoEntry> rows;
    // The sectors of the volume's own structures (descriptors, path tables and the
    // directories of each tree), as image file byte ranges.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> structures;
    // Files lie between those structures, as on a disc of several sessions whose
    // newest directories follow the older files: they can be read, not rebuilt.
    bool filesAmongStructures = false;
    std::uint32_t fileCount = 0;  // rows up to the last ordinary one

    // Bytes of one sector in the image file.
    [[nodiscard]] std::uint32_t sectorSize() const {
        return static_cast<std::uint32_t>(kind == kImagePs1 ? RawSector::size : userDataSize);
    }
    // Bytes a file of dataLength bytes takes in the image: whole sectors (PS1 raw,
    // PS2) or whole 32 KiB slots (PSP).
    [[nodiscard]] std::uint64_t sizeInImageFor(std::uint32_t dataLength) const {
        switch (kind) {
            case kImagePs1:
                return roundUp(dataLength, userDataSize) / userDataSize * RawSector::size;
            case kImagePs2:
                return roundUp(dataLength, userDataSize);
            default:
                return roundUp(dataLength, pspFileSlot);
        }
    }
    // Image file byte offset of the user data of the volume's sector lba.
    [[nodiscard]] std::uint64_t userDataOffset(std::uint64_t lba) const {
        return base + lba * sectorSize() + (kind == kImagePs1 ? RawSector::userData : 0);
    }
};

}  // namespace Ostrak
