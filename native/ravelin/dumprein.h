// SPDX-License-Identifier: MIT
// Dumping files of a raw disc image by their sector table entry, reinserting edited
// versions in place, and writing the table back.
//
// The image is a file of 2352-byte sectors, changed in place; every sector written
// is completed with its EDC and ECC. Dump files are "<work folder>\<index, 4 digits>".
#pragma once

#include <cstdint>
#include <string>

#include "native/ravelin/result.h"
#include "native/ravelin/sectortable.h"
#include "platform/file.h"

namespace Ostrak::Ravelin {

constexpr int kLastEntryIndex = 6000;

struct DumpReinState {
    Platform::File image;
    std::uint32_t sectorCount = 0;
    SectorTable table;
};

// Opens the image for reading and writing and reads its sector table; creates the
// work folder. An image that is already open is closed first, its table written
// back. ImageNotOpened when the image cannot be opened or has no table sector.
[[nodiscard]] Result dumpReinInit(DumpReinState& state, const std::string& imagePath,
                                  const std::string& workFolder);
// Writes entry index's file: its sectors' user data up to the sector marked last,
// whose fill trims the end; the run also ends with the image. EntryOutOfRange when
// the entry starts at or past the image's end (no dump file is written);
// FileNotOpened when the dump file cannot be written. The file is written aside and
// then takes its name: a file already there is replaced, not written into.
[[nodiscard]] Result dumpReinDump(DumpReinState& state, int index, const std::string& workFolder);
// Writes the dump file of entry index back at the entry's start sector and deletes
// it. TooLarge when it needs more sectors than lie before the next entry or before
// the end of the image.
[[nodiscard]] Result dumpReinRein(DumpReinState& state, int index, const std::string& workFolder);
// Writes the table back, closes the image and removes the work folder when empty.
[[nodiscard]] Result dumpReinClose(DumpReinState& state, const std::string& workFolder);

}  // namespace Ostrak::Ravelin
