#include "discimage/edc.h"

#include <array>

namespace Ostrak {

namespace {

constexpr std::uint32_t edcPolynomial = 0xD8018001;  // reflected form

// Slice-by-8 tables: slices[k][b] is the CRC of byte b followed by k zero bytes,
// so eight bytes are folded in with eight independent look-ups.
using EdcSlices = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr EdcSlices makeSlices() {
    EdcSlices slices{};
    for (std::uint32_t b = 0; b < 256; ++b) {
        std::uint32_t crc = b;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ ((crc & 1) != 0 ? edcPolynomial : 0);
        }
        slices[0][b] = crc;
    }
    for (std::size_t k = 1; k < 8; ++k) {
        for (std::uint32_t b = 0; b < 256; ++b) {
            const std::uint32_t previous = slices[k - 1][b];
            slices[k][b] = (previous >> 8) ^ slices[0][previous & 0xFF];
        }
    }
    return slices;
}

constexpr EdcSlices slices = makeSlices();
static_assert(slices[0][1] == 0x90910101, "EDC table must be the ECMA-130 one");

std::uint32_t load32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

std::uint32_t edcTableEntry(std::uint8_t index) {
    return slices[0][index];
}

std::uint32_t computeEdc(const std::uint8_t* data, std::uint32_t first, std::uint32_t last) {
    if (first > last) {
        return 0;
    }
    const std::uint8_t* p = data + first;
    std::uint64_t remaining = static_cast<std::uint64_t>(last) - first + 1;
    std::uint32_t crc = 0;
    for (; remaining >= 8; remaining -= 8, p += 8) {
        const std::uint32_t low = crc ^ load32(p);
        const std::uint32_t high = load32(p + 4);
        crc = slices[7][low & 0xFF] ^ slices[6][(low >> 8) & 0xFF] ^
              slices[5][(low >> 16) & 0xFF] ^ slices[4][low >> 24] ^
              slices[3][high & 0xFF] ^ slices[2][(high >> 8) & 0xFF] ^
              slices[1][(high >> 16) & 0xFF] ^ slices[0][high >> 24];
    }
    for (; remaining > 0; --remaining, ++p) {
        crc = (crc >> 8) ^ slices[0][(crc ^ *p) & 0xFF];
    }
    return crc;
}

}  // namespace Ostrak
