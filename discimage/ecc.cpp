// SPDX-License-Identifier: MIT
#include "discimage/ecc.h"

#include <array>
#include <atomic>
#include <cstring>

// Each parity pair (p0, p1) of a code word d[0..n-1] satisfies
//   p0 + p1 + sum d[i] = 0  and  2*p0 + p1 + sum 2^(n+1-i) * d[i] = 0   (i from 0).
// With a = sum d[i] * 2^(n-i) (Horner: a = 2 * (a + d[i])) and b = sum d[i]:
//   p0 = (2a + b) / 3,  p1 = p0 + b.
// Multiplication by 2 needs no table: it is a shift with the reduction 0x1D, so the
// independent code words of a sector are processed sixteen or thirty-two at a time,
// one byte lane each, in 128-bit vectors or, where the processor has AVX2, 256-bit
// ones (additions, comparisons and exclusive ors, no multiplication).

namespace Ostrak {

namespace {

using Lanes16 = std::uint8_t __attribute__((vector_size(16)));
using Lanes32 = std::uint8_t __attribute__((vector_size(32)));

constexpr std::uint8_t times2(std::uint8_t x) {
    return static_cast<std::uint8_t>((x << 1) ^ ((x & 0x80) != 0 ? 0x1D : 0));
}

// Doubles each byte of v in GF(2^8): the byte shifted left, and the reduction 0x1D
// added where its top bit was set (a signed comparison with zero gives that mask).
// The vector helpers are always inlined, so that each width is compiled for the
// instructions of the function that uses it.
template <class Lanes>
[[gnu::always_inline]] inline void times2Lanes(Lanes& v) {
    // The type of a lane-wise comparison, named by comparing v with itself.
    using Mask = decltype(v < v);  // NOLINT(misc-redundant-expression)
    const Mask top = __builtin_bit_cast(Mask, v) < 0;
    v = (v + v) ^ (__builtin_bit_cast(Lanes, top) & 0x1D);
}

template <class Lanes>
[[gnu::always_inline]] inline void loadLanes(Lanes& v, const std::uint8_t* p) {
    std::memcpy(&v, p, sizeof v);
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

// Parity bytes of count code words from their Horner sums a and plain sums b:
// first parity bytes at out0, second at out1.
void storeParity(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t count,
                 std::uint8_t* out0, std::uint8_t* out1) {
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t p0 = divideBy3[static_cast<std::uint8_t>(times2(a[i]) ^ b[i])];
        out0[i] = p0;
        out1[i] = static_cast<std::uint8_t>(p0 ^ b[i]);
    }
}

constexpr std::uint32_t qRows = eccQCovered / eccPColumns;  // 26 rows of 86 bytes

// Both widths cover 96 columns (lanes past 86 unused) and 64 diagonals (lanes past
// 52 unused), so they read the same bytes.
constexpr std::uint32_t pLanes = 96;
constexpr std::uint32_t qLanes = 64;

template <class Lanes>
[[gnu::always_inline]] inline void eccP(std::uint8_t* header) {
    // Column j is bytes j + 86 r. The last vector of a row reads ten bytes beyond it
    // (the next row, or for the last row the first parity bytes, not yet written);
    // those lanes are never stored.
    constexpr std::uint32_t vectors = pLanes / sizeof(Lanes);
    Lanes a[vectors] = {};
    Lanes b[vectors] = {};
    for (std::uint32_t row = 0; row < eccPRows; ++row) {
        const std::uint8_t* line = header + std::size_t{row} * eccPColumns;
        for (std::uint32_t w = 0; w < vectors; ++w) {
            Lanes d;
            loadLanes(d, line + sizeof(Lanes) * w);
            a[w] ^= d;
            times2Lanes(a[w]);
            b[w] ^= d;
        }
    }
    std::uint8_t sums[2][pLanes];
    std::memcpy(sums[0], a, sizeof a);
    std::memcpy(sums[1], b, sizeof b);
    storeParity(sums[0], sums[1], eccPColumns, header + eccPCovered,
                header + eccPCovered + eccPColumns);
}

template <class Lanes>
[[gnu::always_inline]] inline void eccQ(std::uint8_t* header) {
    // Diagonal d = 2m + e (e = 0 or 1) takes, as its element k, the byte at row
    // (m + k) mod 26, column 2k + e of the 26 x 86 bytes, so its Horner sum is
    //   a_m = sum over k of pair(row (m + k) mod 26, k) * 2^(43 - k).
    // Counting t = m + k (0 to 67) instead, with n = 25 - m:
    //   a_m = 2^-n * sum over t of pair(row t mod 26, t - 25 + n) * 2^(68 - t),
    // and for each t the pairs over n = 0..25 are 52 consecutive bytes of one row,
    // zero where t - 25 + n lies outside the row. The rows are copied apart with
    // zero gaps so each run is a plain read.
    constexpr std::uint32_t vectors = qLanes / sizeof(Lanes);
    constexpr std::uint32_t gap = 2 * qRows;           // 52 zero bytes
    constexpr std::size_t stride = gap + eccPColumns;  // 138
    std::uint8_t rows[qRows * stride + gap + 16];
    std::memset(rows, 0, sizeof rows);
    for (std::uint32_t row = 0; row < qRows; ++row) {
        std::memcpy(rows + row * stride + gap, header + std::size_t{row} * eccPColumns,
                    eccPColumns);
    }
    Lanes a[vectors] = {};
    Lanes b[vectors] = {};
    for (std::uint32_t t = 0; t < qRows + eccQLength - 1; ++t) {
        // Lane 2n + e is byte gap + 2 (t - 25 + n) + e of the row's block.
        const std::uint8_t* run =
            rows + (t % qRows) * stride + (gap - 2 * (qRows - 1)) + std::size_t{2} * t;
        for (std::uint32_t w = 0; w < vectors; ++w) {
            Lanes d;
            loadLanes(d, run + sizeof(Lanes) * w);
            a[w] ^= d;
            times2Lanes(a[w]);
            b[w] ^= d;
        }
    }
    // Lane 2n + e holds the sums of diagonal 2 (25 - n) + e, the Horner sum still
    // scaled by 2^n.
    std::uint8_t scaled[qLanes];
    std::uint8_t sums[qLanes];
    std::memcpy(scaled, a, sizeof scaled);
    std::memcpy(sums, b, sizeof sums);
    std::uint8_t byDiagonalA[eccQDiagonals];
    std::uint8_t byDiagonalB[eccQDiagonals];
    for (std::uint32_t n = 0; n < qRows; ++n) {
        for (std::uint32_t e = 0; e < 2; ++e) {
            const std::uint32_t d = 2 * (qRows - 1 - n) + e;
            byDiagonalA[d] = divideByPowerOf2(scaled[2 * n + e], n);
            byDiagonalB[d] = sums[2 * n + e];
        }
    }
    storeParity(byDiagonalA, byDiagonalB, eccQDiagonals, header + eccQCovered,
                header + eccQCovered + eccQDiagonals);
}

std::atomic<bool> wideEnabled{true};

void eccP16(std::uint8_t* header) { eccP<Lanes16>(header); }
void eccQ16(std::uint8_t* header) { eccQ<Lanes16>(header); }

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) void eccP32(std::uint8_t* header) { eccP<Lanes32>(header); }
__attribute__((target("avx2"))) void eccQ32(std::uint8_t* header) { eccQ<Lanes32>(header); }

bool useWide() {
    static const bool supported = __builtin_cpu_supports("avx2") != 0;
    return supported && wideEnabled.load(std::memory_order_relaxed);
}
#else
void eccP32(std::uint8_t* header) { eccP16(header); }
void eccQ32(std::uint8_t* header) { eccQ16(header); }
bool useWide() { return false; }
#endif

}  // namespace

void setEccWide(bool enabled) { wideEnabled.store(enabled, std::memory_order_relaxed); }

void computeEccP(std::uint8_t* header) { useWide() ? eccP32(header) : eccP16(header); }

void computeEccQ(std::uint8_t* header) { useWide() ? eccQ32(header) : eccQ16(header); }

namespace {

enum class WordState { Good, Corrected, Bad };

// One code word of length bytes whose byte i is header[at(i)], the two parity bytes
// last. Its syndromes are s0 = sum c[i] and s1 = sum c[i] * 2^(length - 1 - i)
// (the check equations above); one wrong byte e at i gives s0 = e and
// s1 = e * 2^(length - 1 - i), which finds i.
template <class Position>
WordState correctWord(std::uint8_t* header, std::uint32_t length, Position at) {
    std::uint8_t s0 = 0;
    std::uint8_t s1 = 0;
    for (std::uint32_t i = 0; i < length; ++i) {
        const std::uint8_t c = header[at(i)];
        s0 ^= c;
        s1 = static_cast<std::uint8_t>(times2(s1) ^ c);
    }
    if (s0 == 0 && s1 == 0) return WordState::Good;
    if (s0 == 0 || s1 == 0) return WordState::Bad;
    const std::uint32_t power = (gf.log[s1] + 255u - gf.log[s0]) % 255u;
    if (power >= length) return WordState::Bad;
    header[at(length - 1 - power)] ^= s0;
    return WordState::Corrected;
}

struct PassResult {
    std::uint32_t corrected = 0;
    std::uint32_t bad = 0;
};

void count(WordState state, PassResult& result) {
    if (state == WordState::Corrected) ++result.corrected;
    if (state == WordState::Bad) ++result.bad;
}

// Column j: rows 0 to 23, then the two P bytes (rows 24 and 25 of the same column).
PassResult passP(std::uint8_t* header) {
    PassResult result;
    for (std::uint32_t j = 0; j < eccPColumns; ++j) {
        count(
            correctWord(header, eccPRows + 2, [j](std::uint32_t r) { return r * eccPColumns + j; }),
            result);
    }
    return result;
}

// Diagonal d = 2m + e: element k at row (m + k) mod 26, column 2k + e, then its two
// Q bytes.
PassResult passQ(std::uint8_t* header) {
    PassResult result;
    for (std::uint32_t d = 0; d < eccQDiagonals; ++d) {
        const std::uint32_t m = d / 2;
        const std::uint32_t e = d % 2;
        auto at = [m, e, d](std::uint32_t k) {
            if (k == eccQLength) return eccQCovered + d;
            if (k == eccQLength + 1) return eccQCovered + eccQDiagonals + d;
            return ((m + k) % qRows) * eccPColumns + 2 * k + e;
        };
        count(correctWord(header, eccQLength + 2, at), result);
    }
    return result;
}

}  // namespace

bool correctEccPQ(std::uint8_t* header, std::uint32_t& corrected) {
    corrected = 0;
    // Each useful round corrects at least one byte; a damaged sector that can be
    // mended at all is mended in a few rounds.
    constexpr int maxRounds = 16;
    for (int round = 0; round < maxRounds; ++round) {
        const PassResult p = passP(header);
        const PassResult q = passQ(header);
        corrected += p.corrected + q.corrected;
        if (p.corrected + q.corrected == 0) return p.bad + q.bad == 0;
    }
    return false;
}

}  // namespace Ostrak
