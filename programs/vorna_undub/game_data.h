// SPDX-License-Identifier: MIT
// The tables of vorna_undub that come with the game data rather than with the
// program: the two catalogues of replacement files and the EDC that identifies the
// US boot executable. The game-data pack the program is built with
// (cmake/OstrakGameData.cmake) defines them and supplies the UNDUB_DATA resource.
#pragma once

#include <cstdint>

namespace Ostrak {

// One replacement file. Rows run in catalogue order; a row whose name is null ends
// the catalogue.
struct UndubEntry {
    const char* name;            // ISO 9660 name, or the archive member's name
    std::uint32_t sourceOffset;  // in UNDUB_DATA (fromEmbedded) or in "jap_data.dat"
    std::uint32_t size;          // bytes
    std::uint32_t targetOffset;  // where a patch row's bytes go in the file; else 0
    std::uint8_t discMask;       // bit 0 disc 1, bit 1 disc 2 (not for archive members)
    std::uint8_t fromEmbedded;   // 1: UNDUB_DATA; 0: "jap_data.dat"
    std::uint8_t isPatch;        // 1: overwrites part of the file taken from the disc
    std::uint8_t inArchive;      // 1: member of VORNDATA.FIL
    std::uint8_t done;           // work mark of the archive rebuild; 0 at rest
};

// The catalogue of the US discs (85 rows) and of the French-patched ones (78 rows),
// each followed by its terminating row. Mutable: the archive rebuild marks rows.
extern UndubEntry UndubCatalogUs[];
extern UndubEntry UndubCatalogFr[];

// EDC field of the first raw sector of the US discs' boot executable.
extern const std::uint32_t usBootExecutableEdc;

}  // namespace Ostrak
