// SPDX-License-Identifier: MIT
// The result codes that every entry point of the library returns to the Java host.
#pragma once

namespace Ostrak::Ravelin {

enum Result : int {
    Success = 0,
    FileNotOpened = 1,   // container, part, dump, patch, target or image output file
    DriveNotOpened = 2,  // drive not opened, no sectors, or not readable
    NotCdRomDrive = 3,
    SectorOutOfRange = 4,
    EntryOutOfRange = 5,
    TooLarge = 6,  // too many parts, malformed container, file too large for its place
    ParentFolderMissing = 7,
    ImageNotOpened = 8  // drp container or disc image not opened, or image not open
};

}  // namespace Ostrak::Ravelin
