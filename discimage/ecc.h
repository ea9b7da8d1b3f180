// SPDX-License-Identifier: MIT
// The Reed-Solomon product code of ECMA-130 (annex A) over a Mode 2 Form 1 sector:
// P parity over 86 columns of 24 bytes, then Q parity over 52 diagonals of 43 bytes,
// both in GF(2^8) with the primitive polynomial x^8 + x^4 + x^3 + x^2 + 1.
//
// Both functions take a pointer to the sector's header (sector byte 12). For CD-ROM
// XA Form 1 the header must be zero while they run (the parity of a Form 1 sector
// does not depend on its address); the caller stamps the header afterwards.
#pragma once

#include <cstdint>

namespace Ostrak {

inline constexpr std::uint32_t eccPColumns = 86;
inline constexpr std::uint32_t eccPRows = 24;
inline constexpr std::uint32_t eccQDiagonals = 52;
inline constexpr std::uint32_t eccQLength = 43;
inline constexpr std::uint32_t eccPCovered = eccPColumns * eccPRows;      // 2064 bytes
inline constexpr std::uint32_t eccQCovered = eccQDiagonals * eccQLength;  // 2236 bytes

// Reads header[0..2063]; writes P parity to header[2064..2235].
void computeEccP(std::uint8_t* header);

// Reads header[0..2235] (P parity included, so call after computeEccP); writes Q
// parity to header[2236..2339].
void computeEccQ(std::uint8_t* header);

// Decodes the product code over header[0..2339] in place (header zero for Form 1,
// as when it was computed): each P and each Q code word (distance 3) corrects one
// wrong byte, and P and Q passes alternate until every code word checks or a pass
// mends nothing, so that a column with two wrong bytes is mended by the diagonals
// through it. Returns true when every code word checks at the end; corrected
// counts the bytes changed. Two errors in one code word may be taken for one at a
// third place: a caller trusts the result only when the EDC checks as well.
[[nodiscard]] bool correctEccPQ(std::uint8_t* header, std::uint32_t& corrected);

// computeEccP and computeEccQ use 256-bit vectors where the processor has them;
// false switches them to the 128-bit path everywhere, true back. For tests and
// benchmarks that compare the two.
void setEccWide(bool enabled);

}  // namespace Ostrak
