// SPDX-License-Identifier: MIT
// The descriptions of a volume's files besides its primary directories, each kept
// as read so that a rebuild can write them back with the new extents and lengths.
#pragma once

#include <cstdint>
#include <vector>

#include "core/buffer.h"

namespace Ostrak {

// No row: a Joliet record that names none, a UDF entry not yet given.
inline constexpr std::uint32_t noRow = 0xFFFFFFFFu;

// A second directory tree in UCS-2 names over the same file data (Joliet).
struct JolietTree {
    // A file record: its position in the area and the first row with the same
    // extent and length (noRow: none), with how many rows share both.
    struct Record {
        std::uint32_t recordPos = 0;
        std::uint32_t row = 0;
        std::uint32_t sharers = 0;
        std::vector<std::uint32_t> partRecords;  // as IsoEntry::partRecords
    };
    Buffer area;                  // the directories as user data, empty without a tree
    std::uint64_t dirOffset = 0;  // image file byte offset of its root directory
    std::vector<Record> records;
};

// The UDF side of a bridge volume (PS2, PSP).
struct UdfSide {
    std::uint8_t present = 0;
    Buffer area;                        // partition start up to the first file
    std::uint64_t partitionOffset = 0;  // image file byte offset of the partition
    // The anchor in the last sector of the volume, carried to the new last sector.
    std::uint8_t savedAnchor[32] = {};
    std::uint8_t anchorPresent = 0;
};

}  // namespace Ostrak
