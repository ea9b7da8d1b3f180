// SPDX-License-Identifier: MIT
// The constants of quillfort_fr_patch that come with the game data rather than with
// the program: the translation table and the CRC-32 values of the US release. The
// game-data pack the program is built with (cmake/OstrakGameData.cmake) defines
// them; the pack also supplies the XDELTA_PATCH resource.
#pragma once

#include <cstdint>

namespace Ostrak {

// One file the translation reads, changes or adds. Rows are in increasing index
// order; a row of zeros ends the table.
struct QuillfortFile {
    std::uint16_t index;    // entry in the game index (disc 1 numbering when shared); 0: the index
    std::uint8_t discMask;  // bit 0: disc 1, bit 1: disc 2
    std::uint8_t raw;       // 1: whole raw sectors up to the next entry's first sector
    std::uint8_t added;     // 1: exists only after patching
    std::uint8_t reserved[3];   // zero
    std::uint32_t offset;       // of the file's slot in "~in.tmp" and "~out.tmp"
    std::uint32_t slotSize;     // the unpatched file plus zero bytes fill it in "~in.tmp"
    std::uint32_t patchedSize;  // of the patched file in "~out.tmp"
    std::uint32_t crc;          // CRC-32 of the unpatched file as extracted (0 when added)
};
static_assert(sizeof(QuillfortFile) == 24);

inline constexpr std::uint32_t quillfortFileRows = 765;
extern const QuillfortFile quillfortFiles[quillfortFileRows + 1];

struct QuillfortFrPatchData {
    std::uint32_t imageCrc[2];  // CRC-32 of each whole US image, shown to the user
};
extern const QuillfortFrPatchData quillfortFrPatchData;

}  // namespace Ostrak
