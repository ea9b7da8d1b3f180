// SPDX-License-Identifier: MIT
#include "discimage/edc.h"

#include <array>

#include "core/byte_order.h"
#include "core/crc_fold.h"

namespace Ostrak {

namespace {

constexpr std::uint32_t edcPolynomial = 0xD8018001;  // reflected form

// Slice-by-16 tables: slices[k][b] is the CRC of byte b followed by k zero bytes,
// so sixteen bytes are folded in with sixteen independent look-ups.
constexpr std::size_t sliceCount = 16;
using EdcSlices = std::array<std::array<std::uint32_t, 256>, sliceCount>;

constexpr EdcSlices makeSlices() {
    EdcSlices slices{};
    for (std::uint32_t b = 0; b < 256; ++b) {
        std::uint32_t crc = b;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ ((crc & 1) != 0 ? edcPolynomial : 0);
        }
        slices[0][b] = crc;
    }
    for (std::size_t k = 1; k < sliceCount; ++k) {
        for (std::uint32_t b = 0; b < 256; ++b) {
            const std::uint32_t previous = slices[k - 1][b];
            slices[k][b] = (previous >> 8) ^ slices[0][previous & 0xFF];
        }
    }
    return slices;
}

constexpr EdcSlices slices = makeSlices();
static_assert(slices[0][1] == 0x90910101, "EDC table must be the ECMA-130 one");

}  // namespace

std::uint32_t edcTableEntry(std::uint8_t index) { return slices[0][index]; }

namespace {

// The byte-wise EDC update from register crc over length bytes.
std::uint32_t updateEdc(std::uint32_t crc, const std::uint8_t* p, std::uint64_t remaining) {
    for (; remaining >= sliceCount; remaining -= sliceCount, p += sliceCount) {
        std::uint32_t words[4] = {crc ^ readLe32(p), readLe32(p + 4), readLe32(p + 8),
                                  readLe32(p + 12)};
        crc = 0;
        for (std::size_t w = 0; w < 4; ++w) {
            const std::size_t base = sliceCount - 1 - 4 * w;
            crc ^= slices[base][words[w] & 0xFF] ^ slices[base - 1][(words[w] >> 8) & 0xFF] ^
                   slices[base - 2][(words[w] >> 16) & 0xFF] ^ slices[base - 3][words[w] >> 24];
        }
    }
    // The last 4 to 15 bytes in words where they can (a sector's EDC range ends in
    // 8 or 12 bytes past the folding's steps), byte by byte after that.
    for (; remaining >= 4; remaining -= 4, p += 4) {
        const std::uint32_t word = crc ^ readLe32(p);
        crc = slices[3][word & 0xFF] ^ slices[2][(word >> 8) & 0xFF] ^
              slices[1][(word >> 16) & 0xFF] ^ slices[0][word >> 24];
    }
    for (; remaining > 0; --remaining, ++p) {
        crc = (crc >> 8) ^ slices[0][(crc ^ *p) & 0xFF];
    }
    return crc;
}

constexpr CrcFoldKeys edcKeys = makeCrcFoldKeys(0x8001801B);

}  // namespace

std::uint32_t computeEdc(const std::uint8_t* data, std::uint32_t first, std::uint32_t last) {
    if (first > last) {
        return 0;
    }
    const std::uint8_t* p = data + first;
    const std::uint64_t length = static_cast<std::uint64_t>(last) - first + 1;
    if (length < crcFoldMinimum || !crcFoldInUse()) {
        return updateEdc(0, p, length);
    }
    std::uint8_t folded[16];
    const std::size_t used = crcFold(edcKeys, 0, p, length, folded);
    return updateEdc(updateEdc(0, folded, sizeof folded), p + used, length - used);
}

}  // namespace Ostrak
