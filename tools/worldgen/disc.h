// SPDX-License-Identifier: MIT
// A PS1 data track described as a list of files, and the streaming writer that turns
// it into raw 2352-byte CD-ROM XA Mode 2 sectors (ECMA-130, ECMA-119).
//
// Layout of every track: sectors 0 to 15 system area, 16 primary volume descriptor,
// 17 set terminator, 18 and 19 the type L path table and its copy, 20 and 21 the
// type M path table and its copy, the root directory from 22, then the files at the
// extents the description gives. Only a root directory exists.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "discimage/sector.h"
#include "tools/worldgen/sink.h"

namespace Ostrak::Worldgen {

inline constexpr std::uint32_t xaForm2DataSize = 2324;
inline constexpr std::uint32_t pathTableLSector = 18;
inline constexpr std::uint32_t pathTableMSector = 20;
inline constexpr std::uint32_t rootDirectorySector = 22;

enum class FileKind {
    Data,   // Mode 2 Form 1, submode data; the last sector carries the end mark
    Voice,  // XA Form 2 ADPCM audio sectors, interleaved channels
    Movie,  // streamed movie: Form 1 real-time video sectors with Form 2 audio between
    Absent  // a directory record only; its extent lies outside the data track
};

struct DiscFile {
    std::string name;  // ISO 9660 identifier without the ";1" version
    FileKind kind = FileKind::Data;
    std::uint32_t extent = 0;   // first sector
    std::uint32_t length = 0;   // data length of the record: bytes, or sectors x 2048 for XA
    std::uint32_t sectors = 0;  // sectors taken in the track (0 when absent)
    // Data files: their content (shared, so both discs can carry one copy).
    std::shared_ptr<const std::vector<std::uint8_t>> data;
    // Voice and movie files: the seed of their sector pattern, and the XA file number.
    std::uint64_t streamSeed = 0;
    std::uint8_t xaFileNumber = 1;
};

struct DiscDescription {
    std::string volumeId;            // 32 characters, blank-padded
    std::uint32_t trackSectors = 0;  // the data track's length
    std::vector<DiscFile> files;     // any order; records are written name-sorted
};

// Sectors taken by the root directory of that description.
std::uint32_t rootDirectorySectors(const DiscDescription& disc);

// The root directory as 2048-byte sectors (records never cross a sector end).
std::vector<std::uint8_t> buildRootDirectory(const DiscDescription& disc);

// Byte position of a file's record inside the root directory, or -1.
long recordPosition(const DiscDescription& disc, const std::string& name);

// Writes the track's raw sectors firstSector to firstSector + sectorCount - 1 (by
// default all trackSectors of them); sectors outside that range are not built.
// Sectors no file covers are empty Form 1 sectors. Throws std::logic_error when
// files overlap or pass the track's end.
void writeDataTrack(const DiscDescription& disc, ByteSink& sink, std::uint32_t firstSector = 0,
                    std::uint32_t sectorCount = UINT32_MAX);

}  // namespace Ostrak::Worldgen
