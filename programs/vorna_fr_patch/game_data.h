// SPDX-License-Identifier: MIT
// The constants of vorna_fr_patch that come with the game data rather than with the
// program: they identify the US release the translation applies to. The game-data
// pack the program is built with (cmake/OstrakGameData.cmake) defines them; the
// pack also supplies the XDELTA_PATCH resource.
#pragma once

#include <cstdint>

namespace Ostrak {

struct VornaFrPatchData {
    std::uint32_t disc1Crc;         // CRC-32 of the first 579,702,144 bytes of disc 1
    std::uint32_t disc2Crc;         // CRC-32 of the first 693,049,728 bytes of disc 2
    std::uint32_t track2Crc;        // CRC-32 of the 25,510,356 bytes of track-2 audio
    std::uint32_t bootFingerprint;  // EDC of the boot executable's first raw sector
};

extern const VornaFrPatchData vornaFrPatchData;

}  // namespace Ostrak
