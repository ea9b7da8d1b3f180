// SPDX-License-Identifier: MIT
// The two game files the translation changes, and where they sit in the temporary
// files: "~in.tmp" holds the US files at these offsets, "~out.tmp" the French ones.
#pragma once

#include <cstdint>
#include <string_view>

namespace Ostrak::VornaFr {

struct PatchedFile {
    const char* name;           // in the root directory of both discs
    std::uint32_t offset;       // of the file's slot in "~in.tmp" and "~out.tmp"
    std::uint32_t slotSize;     // the extracted file is zero-padded to a multiple of this
    std::uint32_t patchedSize;  // of the French file in "~out.tmp"
    std::uint8_t discMask;      // bit 0: on disc 1; bit 1: on disc 2
};

inline constexpr PatchedFile patchedFiles[] = {
    {"VORNDATA.FIL", 0, 38289408, 38289408, 3},
    {"SXUS_001.11", 38289408, 690176, 690176, 3},
};

// Bytes of "~in.tmp" and of "~out.tmp": the slots fill both exactly.
inline constexpr std::uint32_t patchedTotal = 38979584;
static_assert(patchedFiles[1].offset + patchedFiles[1].slotSize == patchedTotal);

// Disc 2 names its boot executable after itself; it takes the same French file.
inline constexpr std::string_view executableName = "SXUS_001.11";
inline constexpr const char* disc2ExecutableName = "SXUS_002.22";

inline const char* nameOnDisc(const PatchedFile& file, int disc) {
    return disc == 2 && file.name == executableName ? disc2ExecutableName : file.name;
}

}  // namespace Ostrak::VornaFr
