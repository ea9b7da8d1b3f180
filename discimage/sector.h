// SPDX-License-Identifier: MIT
// Raw CD-ROM XA Mode 2 sectors (ECMA-130 with the XA Form 1 rules): layout, the
// sync check, building complete Form 1 sectors from user data and back, and
// renumbering address headers. Works on plain byte arrays so that callers with
// their own sector buffers can use it directly.
#pragma once

#include <cstddef>
#include <cstdint>

#include "discimage/ecc.h"
#include "discimage/edc.h"
#include "discimage/msf.h"

namespace Ostrak {

// Byte offsets inside a 2352-byte raw sector.
namespace RawSector {
inline constexpr std::size_t size = 2352;
inline constexpr std::size_t sync = 0;  // 12 bytes: 00, ten times FF, 00
inline constexpr std::size_t syncSize = 12;
inline constexpr std::size_t header = 12;     // minute, second, frame (BCD), mode
inline constexpr std::size_t subheader = 16;  // file, channel, submode, coding
inline constexpr std::size_t subheaderCopy = 20;
inline constexpr std::size_t userData = 24;  // Form 1: 2048 bytes
inline constexpr std::size_t edc = 2072;     // EDC of bytes 16..2071, little-endian
inline constexpr std::size_t eccP = 2076;    // 172 bytes
inline constexpr std::size_t eccQ = 2248;    // 104 bytes
inline constexpr std::size_t edcFirst = subheader;
inline constexpr std::size_t edcLast = edc - 1;
inline constexpr std::size_t form2Edc = 2348;  // Form 2: EDC of bytes 16..2347, or zero
inline constexpr std::size_t mode = 15;

// Byte position in a raw image of byte at of sector lba's Form 1 user data.
[[nodiscard]] constexpr std::uint64_t userDataAt(std::uint32_t lba, std::uint32_t at) {
    return std::uint64_t{lba} * size + userData + at;
}
}  // namespace RawSector

inline constexpr std::size_t userDataSize = 2048;
static_assert(RawSector::userData + userDataSize == RawSector::edc);
static_assert(RawSector::eccP == RawSector::header + eccPCovered);
static_assert(RawSector::eccQ == RawSector::header + eccQCovered);
static_assert(RawSector::eccQ + std::size_t{2} * eccQDiagonals == RawSector::size);

// Submode bits of the XA subheader.
namespace Submode {
inline constexpr std::uint8_t endOfRecord = 0x01;
inline constexpr std::uint8_t video = 0x02;
inline constexpr std::uint8_t audio = 0x04;
inline constexpr std::uint8_t data = 0x08;
inline constexpr std::uint8_t trigger = 0x10;
inline constexpr std::uint8_t form2 = 0x20;
inline constexpr std::uint8_t realTime = 0x40;
inline constexpr std::uint8_t endOfFile = 0x80;
// A sector with any of these is streamed (XA): copied whole, never rebuilt.
inline constexpr std::uint8_t streamed = realTime | form2 | trigger | audio | video;
inline constexpr std::uint8_t lastOfFile = endOfFile | data | endOfRecord;  // 0x89
}  // namespace Submode

// The first 12 bytes read as three little-endian words are 0xFFFFFF00, 0xFFFFFFFF
// and 0x00FFFFFF.
[[nodiscard]] bool hasSync(const std::uint8_t* sector);

// Stamps the sync pattern and lbaToHeader(lba) (mode 2) on a raw sector.
void writeSyncHeader(std::uint8_t* sector, std::uint32_t lba);

// Completes a Form 1 sector whose 2048 bytes of user data are already at byte 24:
// sync, subheaders 00 00 08 00 (00 00 89 00 with endMark), EDC, P and Q parity
// computed with a zero header, then the header of lba.
void buildForm1Sector(std::uint8_t* sector, std::uint32_t lba, bool endMark);

// In place: the user data of each whole raw sector moves to i * 2048. Returns the
// new size, (size / 2352) * 2048; a trailing partial sector is dropped.
[[nodiscard]] std::size_t rawToUserData(std::uint8_t* data, std::size_t size);

// In place: each whole 2048-byte sector of the first userBytes bytes becomes a
// complete Form 1 sector for LBA firstLba + i; with markEnd the last one carries the
// end-of-file mark. data must have room for (userBytes / 2048) * 2352 bytes.
// Returns that size.
std::size_t userDataToRaw(std::uint8_t* data, std::size_t userBytes, std::uint32_t firstLba,
                          bool markEnd);

// Stamps sync and header on the raw sectors at offset, offset + 2352, ... for LBAs
// firstLba, firstLba + 1, ...: count sectors, or with count 0 as many whole sectors
// as (size - offset) / 2352 gives; it stops early when the data ends before byte 16
// of the next sector. Nothing else changes.
void writeSyncHeaders(std::uint8_t* data, std::size_t size, std::size_t offset,
                      std::uint32_t firstLba, std::uint32_t count);

// Rewrites the header of each whole raw sector k to lbaToHeader(firstLba + k), in
// order, and stops at the first sector without sync. Returns the number of sectors
// rewritten; equal to size / 2352 when every sector had its sync.
[[nodiscard]] std::size_t renumberSectors(std::uint8_t* data, std::size_t size,
                                          std::uint32_t firstLba);

}  // namespace Ostrak
