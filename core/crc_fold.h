// SPDX-License-Identifier: MIT
// Carry-less multiplication folding for 32-bit CRCs processed least significant bit
// first (CRC-32 of zip and zlib, the CD-ROM EDC): the bulk of a buffer is folded
// 64 bytes at a time (256 bytes where the processor multiplies four 128-bit lanes
// at once) into 16 bytes whose CRC, continued over the buffer's last length % 16
// bytes, is the CRC of the whole buffer. The byte-wise path of each CRC does the
// rest; the processor's support is checked once, at run time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Ostrak {

// The multipliers of one polynomial, in the bit order the folding uses.
struct CrcFoldKeys {
    std::uint64_t by256First;   // x^2111 mod P: the first 8 of 16 bytes carried 256 bytes on
    std::uint64_t by256Second;  // x^2047 mod P: the last 8
    std::uint64_t by64First;    // x^575 mod P: the first 8 of 16 bytes carried 64 bytes on
    std::uint64_t by64Second;   // x^511 mod P: the last 8
    std::uint64_t by16First;    // x^191 mod P: the same, carried 16 bytes on
    std::uint64_t by16Second;   // x^127 mod P
};

namespace detail {

// x^n mod P, P = x^32 + poly (poly in the usual, most significant bit first, form).
[[nodiscard]] constexpr std::uint32_t xPowerMod(std::uint32_t n, std::uint32_t poly) {
    std::uint32_t r = 1;
    for (std::uint32_t i = 0; i < n; ++i) {
        r = (r & 0x80000000u) != 0 ? (r << 1) ^ poly : r << 1;
    }
    return r;
}

// A remainder in the folding's order: the coefficient of x^d at bit 63 - d.
[[nodiscard]] constexpr std::uint64_t foldKey(std::uint32_t n, std::uint32_t poly) {
    const std::uint32_t r = xPowerMod(n, poly);
    std::uint32_t reversed = 0;
    for (int bit = 0; bit < 32; ++bit) {
        reversed |= ((r >> bit) & 1u) << (31 - bit);
    }
    return static_cast<std::uint64_t>(reversed) << 32;
}

}  // namespace detail

// The keys of the polynomial x^32 + poly (poly in the most significant bit first form:
// 0x04C11DB7 for CRC-32, 0x8001801B for the EDC).
[[nodiscard]] constexpr CrcFoldKeys makeCrcFoldKeys(std::uint32_t poly) {
    return {detail::foldKey(2111, poly), detail::foldKey(2047, poly), detail::foldKey(575, poly),
            detail::foldKey(511, poly),  detail::foldKey(191, poly),  detail::foldKey(127, poly)};
}

// The smallest length crcFold takes.
inline constexpr std::size_t crcFoldMinimum = 64;

// True when crcFold may be called: the processor multiplies without carries and tests
// or benchmarks have not switched folding off.
[[nodiscard]] bool crcFoldInUse();

// Switches folding off (false: every CRC takes its byte-wise path) or back on where
// the processor supports it. For tests and benchmarks that compare the two paths.
void setCrcFold(bool enabled);

// True when crcFold takes buffers of 256 bytes or more four 128-bit lanes at a time:
// the processor has 512-bit carry-less products, the system saves their registers,
// and tests or benchmarks have not switched it off. Not on Windows, whose compilers
// here do not align the stack for spilled 512-bit registers.
[[nodiscard]] bool crcFoldWideInUse();

// Switches the four-lane folding off (false: 64 bytes at a time) or back on where it
// is supported. For tests and benchmarks that compare the paths.
void setCrcFoldWide(bool enabled);

// Folds data[0, length - length % 16) with the CRC register state (the value the
// byte-wise update starts from, before any final inversion) into folded: the
// byte-wise CRC of folded from state 0, continued over the rest of data, equals the
// byte-wise CRC of data from state. Returns the bytes consumed. Only when
// crcFoldInUse() and length >= crcFoldMinimum.
[[nodiscard]] std::size_t crcFold(const CrcFoldKeys& keys, std::uint32_t state,
                                  const std::uint8_t* data, std::size_t length,
                                  std::uint8_t (&folded)[16]);

}  // namespace Ostrak
