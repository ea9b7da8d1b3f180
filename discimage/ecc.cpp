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

// Logarithms to the base 2 (the primitive element) and their inverse.
struct GfTables {
    std::array<std::uint8_t, 256> log{};
    std::array<std::uint8_t, 510> exp{};
};

constexpr GfTables makeGfTables() {
    GfTables tables;
    std::uint8_t x = 1;
    for (int i = 0; i < 255; ++i) {
        tables.exp[i] = x;
        tables.exp[i + 255] = x;
        tables.log[x] = static_cast<std::uint8_t>(i);
        x = times2(x);
    }
    return tables;
}

constexpr GfTables gf = makeGfTables();

// x / 2^n in GF(2^8), n below 255.
inline std::uint8_t divideByPowerOf2(std::uint8_t x, std::uint32_t n) {
    return x == 0 ? 0 : gf.exp[gf.log[x] + 255 - n];
}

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
    // (m + k) mod 26, column 2k + e of the 26 x 86 bytes, so its Horner sum is
    //   a_m = sum over k of pair(row (m + k) mod 26, k) * 2^(43 - k).
    // Counting t = m + k (0 to 67) instead, with n = 25 - m:
    //   a_m = 2^-n * sum over t of pair(row t mod 26, t - 25 + n) * 2^(68 - t),
    // and for each t the pairs over n = 0..25 are 52 consecutive bytes of one row,
    // zero where t - 25 + n lies outside the row. The rows are copied apart with
    // zero gaps so each run is a plain read, and the sums run eight lanes at a time.
    constexpr std::uint32_t gap = 2 * qRows;                // 52 zero bytes
    constexpr std::uint32_t stride = gap + eccPColumns;     // 138
    alignas(8) std::uint8_t rows[qRows * stride + gap + 16];
    std::memset(rows, 0, sizeof rows);
    for (std::uint32_t row = 0; row < qRows; ++row) {
        std::memcpy(rows + row * stride + gap, header + row * eccPColumns, eccPColumns);
    }
    std::uint64_t a[qWords] = {};
    std::uint64_t b[qWords] = {};
    for (std::uint32_t t = 0; t < qRows + eccQLength - 1; ++t) {
        // Lane 2n + e is byte gap + 2 (t - 25 + n) + e of the row's block.
        const std::uint8_t* run = rows + (t % qRows) * stride + (gap - 2 * (qRows - 1)) + 2 * t;
        for (std::uint32_t w = 0; w < qWords; ++w) {
            const std::uint64_t d = load64(run + 8 * w);
            a[w] = times2Lanes(a[w] ^ d);
            b[w] ^= d;
        }
    }
    // Lane 2n + e holds the sums of diagonal 2 (25 - n) + e, the Horner sum still
    // scaled by 2^n.
    std::uint8_t scaled[8 * qWords];
    std::uint8_t sums[8 * qWords];
    std::memcpy(scaled, a, sizeof scaled);
    std::memcpy(sums, b, sizeof sums);
    std::uint8_t byDiagonalA[8 * qWords] = {};
    std::uint8_t byDiagonalB[8 * qWords] = {};
    for (std::uint32_t n = 0; n < qRows; ++n) {
        for (std::uint32_t e = 0; e < 2; ++e) {
            const std::uint32_t d = 2 * (qRows - 1 - n) + e;
            byDiagonalA[d] = divideByPowerOf2(scaled[2 * n + e], n);
            byDiagonalB[d] = sums[2 * n + e];
        }
    }
    std::uint64_t ad[qWords];
    std::uint64_t bd[qWords];
    std::memcpy(ad, byDiagonalA, sizeof ad);
    std::memcpy(bd, byDiagonalB, sizeof bd);
    storeParity(ad, bd, qWords, eccQDiagonals, header + eccQCovered,
                header + eccQCovered + eccQDiagonals);
}

}  // namespace Ostrak
