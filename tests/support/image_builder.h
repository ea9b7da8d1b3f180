// SPDX-License-Identifier: MIT
// Small disc images made in code for the tests: an ISO 9660 volume with folders,
// Form 1 files, XA (Form 2) files and absent files, as raw 2352-byte sectors (PS1)
// followed by audio tracks with a CUE sheet, or as 2048-byte sectors (PS2, PSP)
// with or without UDF descriptors.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Ostrak::Testing {

struct LayoutFile {
    std::string path;  // "FOLDER/NAME.EXT"; stored with ";1" appended
    std::vector<std::uint8_t> data;
    std::uint32_t xaSectors = 0;  // > 0: an XA stream of that many Form 2 sectors (data unused)
    bool absent = false;          // recorded with an extent past the end of the volume
    std::uint32_t absentSize = 0;
};

struct ImageLayout {
    std::uint32_t kind = 0;  // 0 PS1 raw, 1 PS2, 2 PSP
    std::string systemId = "PLAYSTATION";
    std::string volumeId = "TESTDISC";
    std::vector<LayoutFile> files;
    std::uint32_t fillerSectors = 2;         // data track sectors after the last file
    std::vector<std::uint32_t> audioTracks;  // PS1: sector counts of tracks 2, 3, ...
    bool udf = false;                        // PS2/PSP: UDF descriptors and file entries
    bool udfAnchorAtEnd = true;              // with udf: an anchor in the last volume sector
};

struct PlacedFile {
    std::string path;  // as the library names it: FOLDER\NAME.EXT
    std::uint32_t lba;
    std::uint32_t dataLength;
    std::uint32_t sectors;  // sectors in the image (0 when absent)
};

struct BuiltImage {
    std::vector<std::uint8_t> bytes;
    std::vector<PlacedFile> files;                 // in layout order
    std::map<std::string, std::uint32_t> folders;  // folder path ("" = root) -> LBA
    std::uint32_t dataSectors = 0;                 // sectors of the data track
    std::uint32_t sectorSize = 2352;
    std::uint32_t pathTableLba = 0;
    std::vector<std::uint32_t> trackStarts;  // audio tracks: LBA of INDEX 01

    // Byte offset of the user data of sector lba.
    std::size_t userOffset(std::uint32_t lba) const;
    const PlacedFile& file(const std::string& path) const;
    // A CUE sheet for the image stored as binName; track 2 has a PREGAP of two
    // seconds that the file does not hold, so the data track ends at its INDEX 01.
    std::string cueSheet(const std::string& binName) const;
};

BuiltImage buildImage(const ImageLayout& layout);

// Byte position in image.bytes of the directory record named id ("NAME.EXT;1" or a
// folder name) in the folder at lba; throws when there is none.
std::size_t recordOf(const BuiltImage& image, std::uint32_t lba, const std::string& id);
// "" when every one of the first sectors raw 2352-byte sectors has its sync and, as
// its subheader says, a valid Form 1 EDC, P and Q or a valid Form 2 EDC (or none);
// otherwise the first fault found, with its sector number.
std::string checkSectors(const std::vector<std::uint8_t>& bytes, std::uint32_t sectors);

// A 32-bit value stored little-endian then big-endian at byte at.
void setU32Both(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value);

// Deterministic content of n bytes.
std::vector<std::uint8_t> pattern(std::size_t n, std::uint32_t seed);

}  // namespace Ostrak::Testing
