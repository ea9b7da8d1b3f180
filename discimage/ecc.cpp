#include "discimage/ecc.h"

#include <array>
#include <cstring>

// Each parity pair (p0, p1) of a code word d[0..n-1] satisfies
//   p0 + p1 + sum d[i] = 0  and  2*p0 + p1 + sum 2^(n+1-i) * d[i] = 0   (i from 0).
// With a = sum d[i] * 2^(n-i) (Horner: a = 2 * (a + d[i])) and b = sum d[i]:
//   p0 = (2a + b) / 3,  p1 = p0 + b.
// Multiplication by 2 needs no table: it is a shift with the reduction 0x1D, so the
// independent code words of a sector are processed eight at a time in 64-bit words.

namespace Ostrak {

namespace {

constexpr std::uint64_t laneHigh = 0x8080808080808080ull;
constexpr std::uint64_t laneLow = 0x7F7F7F7F7F7F7F7Full;
constexpr std::uint64_t laneOne = 0x0101010101010101ull;

constexpr std::uint8_t times2(std::uint8_t x) {
    return static_cast<std::uint8_t>((x << 1) ^ ((x & 0x80) != 0 ? 0x1D : 0));
}

// Doubles each of the eight bytes of v in GF(2^8).
inline std::uint64_t times2Lanes(std::uint64_t v) {
    const std::uint64_t carries = (v & laneHigh) >> 7;
    return ((v & laneLow) << 1) ^ (carries * 0x1D);
}

constexpr std::array<std::uint8_t, 256> makeDivideBy3() {
    std::array<std::uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        const auto x = static_cast<std::uint8_t>(i);
        table[static_cast<std::uint8_t>(x ^ times2(x))] = x;  // 3x = x + 2x
    }
    return table;
}

constexpr std::array<std::uint8_t, 256> divideBy3 = makeDivideBy3();

inline std::uint64_t load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Turns the Horner sums a[] and plain sums b[] of count code words into parity
// bytes: first parity bytes at out0, second at out1.
void storeParity(const std::uint64_t* a, const std::uint64_t* b, std::uint32_t words,
                 std::uint32_t count, std::uint8_t* out0, std::uint8_t* out1) {
    std::uint8_t t[16 * 8];
    std::uint8_t s[16 * 8];
    for (std::uint32_t w = 0; w < words; ++w) {
        const std::uint64_t v = times2Lanes(a[w]) ^ b[w];
        std::memcpy(t + 8 * w, &v, 8);
        std::memcpy(s + 8 * w, &b[w], 8);
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t p0 = divideBy3[t[i]];
        out0[i] = p0;
        out1[i] = static_cast<std::uint8_t>(p0 ^ s[i]);
    }
}

constexpr std::uint32_t pWords = (eccPColumns + 7) / 8;      // 11; lanes past 86 unused
constexpr std::uint32_t qWords = (eccQDiagonals + 7) / 8;    // 7; lanes past 52 unused
constexpr std::uint32_t qRows = eccQCovered / eccPColumns;   // 26 rows of 86 bytes

}  // namespace

void computeEccP(std::uint8_t* header) {
    // Column j is bytes j + 86 r. The last word of a row reads two bytes beyond it
    // (the next row, or for the last row the first parity bytes, not yet written);
    // those lanes are never stored.
    std::uint64_t a[pWords] = {};
    std::uint64_t b[pWords] = {};
    for (std::uint32_t row = 0; row < eccPRows; ++row) {
        const std::uint8_t* line = header + row * eccPColumns;
        for (std::uint32_t w = 0; w < pWords; ++w) {
            const std::uint64_t d = load64(line + 8 * w);
            a[w] = times2Lanes(a[w] ^ d);
            b[w] ^= d;
        }
    }
    storeParity(a, b, pWords, eccPColumns, header + eccPCovered,
                header + eccPCovered + eccPColumns);
}

void computeEccQ(std::uint8_t* header) {
    // Diagonal d = 2m + e (e = 0 or 1) takes, as its element k, the byte at row
    // (m + k) mod 26, column 2k + e of the 26 x 86 bytes. For each k, the column
    // pair 2k, 2k + 1 of every row is gathered twice over into line[], so the
    // element k of all 52 diagonals is the run of 52 bytes at 2 (k mod 26).
    std::uint64_t a[qWords] = {};
    std::uint64_t b[qWords] = {};
    std::uint8_t line[4 * qRows + 8];
    std::memset(line, 0, sizeof line);
    for (std::uint32_t k = 0; k < eccQLength; ++k) {
        for (std::uint32_t row = 0; row < qRows; ++row) {
            const std::uint8_t* pair = header + row * eccPColumns + 2 * k;
            line[2 * row] = pair[0];
            line[2 * row + 1] = pair[1];
            line[2 * (row + qRows)] = pair[0];
            line[2 * (row + qRows) + 1] = pair[1];
        }
        const std::uint8_t* run = line + 2 * (k % qRows);
        for (std::uint32_t w = 0; w < qWords; ++w) {
            const std::uint64_t d = load64(run + 8 * w);
            a[w] = times2Lanes(a[w] ^ d);
            b[w] ^= d;
        }
    }
    storeParity(a, b, qWords, eccQDiagonals, header + eccQCovered,
                header + eccQCovered + eccQDiagonals);
}

}  // namespace Ostrak
