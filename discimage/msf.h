// SPDX-License-Identifier: MIT
// CD addressing: sector numbers (LBA) against CD time (minutes, seconds, frames).
//
// An LBA counts sectors from the start of the image. Its absolute CD time is
// LBA + 150 frames (the two-second lead-in of ECMA-130), 75 frames a second,
// 60 seconds a minute. All arithmetic is modulo 2^32, so times below 00:02:00
// map to LBAs just below 2^32 and back.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Ostrak {

inline constexpr std::uint32_t framesPerSecond = 75;
inline constexpr std::uint32_t framesPerMinute = 75 * 60;
inline constexpr std::uint32_t leadInFrames = 150;

// The four header bytes of a sector (minute, second, frame in BCD, then mode 2),
// packed least significant byte first, as they lie in the sector when the value is
// stored little-endian at sector byte 12. Valid for times below 100 minutes.
[[nodiscard]] std::uint32_t lbaToHeader(std::uint32_t lba);

// Inverse of lbaToHeader: decodes the three BCD bytes (the mode byte is ignored).
// noOffset keeps the absolute frame count instead of subtracting the lead-in.
[[nodiscard]] std::uint32_t headerToLba(std::uint32_t header, bool noOffset);

// Room for the longest text lbaToMsfText can write ("57266:23:65" plus a zero).
inline constexpr std::size_t msfTextCapacity = 16;

// Writes "MM:SS:FF" for the time of lba, zero-terminated, each field at least two
// decimal digits (minutes above 99 take more). Returns the length without the zero.
std::size_t lbaToMsfText(std::uint32_t lba, char* text);

// Parses "MM:SS:FF" (exactly 8 characters, ":" at 2 and 5; seconds 00-59, frames
// 00-74 read as BCD). Returns headerToLba of the time, or 0 for malformed text; a
// time whose value is 0 is indistinguishable from malformed text and callers treat
// 0 as malformed.
[[nodiscard]] std::uint32_t msfTextToLba(const char* text, std::size_t length, bool noOffset);

}  // namespace Ostrak
