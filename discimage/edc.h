// SPDX-License-Identifier: MIT
// The CD-ROM error detection code of ECMA-130 (annex B): a 32-bit CRC with the
// polynomial x^32 + x^31 + x^16 + x^15 + x^4 + x^3 + x + 1, processed least
// significant bit first, initial value 0, no final inversion.
#pragma once

#include <cstdint>

namespace Ostrak {

// EDC of data[first] to data[last], both inclusive; 0 when first > last.
[[nodiscard]] std::uint32_t computeEdc(const std::uint8_t* data, std::uint32_t first,
                                       std::uint32_t last);

// The first entries of the byte table, for checks: edcTableEntry(1) is 0x90910101.
[[nodiscard]] std::uint32_t edcTableEntry(std::uint8_t index);

}  // namespace Ostrak
