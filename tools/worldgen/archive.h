// SPDX-License-Identifier: MIT
// The game archive VORNDATA.FIL and the compact copy of its layout that the boot
// executable carries.
//
// Archive: a table of 1024 records of 32 bytes (record 0 describes the archive
// itself, records 1 on the members, a record starting with byte 0 ends the table),
// then the members, each starting on a 2048-byte boundary and zero-filled to the
// next one, then zero bytes up to the archive's fixed length. All integers are
// little-endian.
//
// Executable table: 4-byte entries; entry 0 is 0x02570000, entry i is the 16-bit
// first sector and 16-bit sector count of member i, and the entry after the last
// member holds the end of the member area in sectors and 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Ostrak::Worldgen {

namespace ArchiveRecord {
inline constexpr std::size_t size = 32;
inline constexpr std::size_t name = 0;  // 20 bytes, zero-terminated, zero-filled
inline constexpr std::size_t nameSize = 20;
inline constexpr std::size_t firstSector = 20;  // u32, in 2048-byte sectors from the start
inline constexpr std::size_t length = 24;       // u32, member length in bytes
inline constexpr std::size_t tag = 28;          // u32, kept as the game wrote it
}  // namespace ArchiveRecord

inline constexpr std::size_t archiveRecordCount = 1024;
inline constexpr std::size_t archiveTableSize = archiveRecordCount * ArchiveRecord::size;  // 32768
inline constexpr std::size_t archiveSectorSize = 2048;
inline constexpr std::size_t archiveFileSize = 38289408;
inline constexpr std::uint32_t exeTocFirstEntry = 0x02570000;
inline constexpr std::size_t exeTocOffset = 647428;  // position in the boot executable
inline constexpr std::size_t exeTocCapacity = 2660;  // bytes available there
static_assert(archiveTableSize == 32768);

struct ArchiveMember {
    std::string name;  // at most 19 characters
    std::vector<std::uint8_t> data;
    std::uint32_t tag = 0;
};

struct BuiltArchive {
    std::vector<std::uint8_t> bytes;   // exactly archiveFileSize bytes
    std::vector<std::uint8_t> exeToc;  // 4 x (members + 2) bytes
};

// Lays out the archive. Record 0 gets headerName, the member count and the member
// area's end in sectors. Throws std::length_error when the members do not fit the
// table, the archive length or the executable table's space.
BuiltArchive buildArchive(const std::string& headerName, std::uint32_t headerTag,
                          const std::vector<ArchiveMember>& members);

struct ArchiveEntry {
    std::string name;
    std::uint32_t firstSector = 0;
    std::uint32_t length = 0;
    std::uint32_t tag = 0;
};

// The member records of an archive (record 0 excluded), or nothing when the table
// is cut short or a member lies outside the data.
std::optional<std::vector<ArchiveEntry>> readArchiveTable(const std::vector<std::uint8_t>& archive);

}  // namespace Ostrak::Worldgen
