// SPDX-License-Identifier: MIT
#include "core/crc_fold.h"

#include <atomic>
#include <cstdlib>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define OSTRAK_CRC_FOLD_X86 1
#if defined(__x86_64__) && !defined(_WIN32)
#define OSTRAK_CRC_FOLD_WIDE 1
#endif
#endif

// Bit order: 16 message bytes loaded little-endian put the first byte's lowest bit,
// the message's highest power, at bit 0, so bit t of the register holds the
// coefficient of x^(127 - t), and its low 64-bit half comes first in the message.
// A carry-less product of two halves in that order lands one bit short of the
// register's order (bit i + j holds x^(126 - i - j)): it reads as the product times
// x, which the keys make up for (x^(n - 1) mod P to carry a half n bits on).

namespace Ostrak {

namespace {

std::atomic<bool> enabled{true};
std::atomic<bool> wideEnabled{true};

#ifdef OSTRAK_CRC_FOLD_X86

bool processorFolds() {
    static const bool supported = __builtin_cpu_supports("pclmul") != 0;
    return supported;
}

// block carried on by the distance whose keys are {first, second} (low and high
// halves), added to next.
__attribute__((target("pclmul"))) inline __m128i foldInto(__m128i block, __m128i keys,
                                                          __m128i next) {
    const __m128i first = _mm_clmulepi64_si128(block, keys, 0x00);
    const __m128i second = _mm_clmulepi64_si128(block, keys, 0x11);
    return _mm_xor_si128(_mm_xor_si128(first, second), next);
}

__attribute__((target("pclmul"))) inline __m128i load(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

#ifdef OSTRAK_CRC_FOLD_WIDE

// __builtin_cpu_supports also asks whether the system saves the 512-bit registers.
bool processorFoldsWide() {
    static const bool supported =
        __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("vpclmulqdq") != 0;
    return supported;
}

#define OSTRAK_WIDE __attribute__((target("avx512f,vpclmulqdq")))

// Each 128-bit lane of block carried on by the distance whose keys are in each lane
// of keys, added to next.
OSTRAK_WIDE inline __m512i foldWideInto(__m512i block, __m512i keys, __m512i next) {
    const __m512i first = _mm512_clmulepi64_epi128(block, keys, 0x00);
    const __m512i second = _mm512_clmulepi64_epi128(block, keys, 0x11);
    return _mm512_xor_si512(_mm512_xor_si512(first, second), next);
}

OSTRAK_WIDE inline __m512i loadWide(const std::uint8_t* p) { return _mm512_loadu_si512(p); }

OSTRAK_WIDE inline __m512i keysInEachLane(std::uint64_t first, std::uint64_t second) {
    const auto low = static_cast<long long>(first);
    const auto high = static_cast<long long>(second);
    return _mm512_set_epi64(high, low, high, low, high, low, high, low);
}

// The first at bytes of data (length >= 256), folded 256 bytes at a time in four
// registers of four lanes, then into one: lanes receives the four 16-byte registers
// the 64-byte loop of foldX86 would hold after the same at bytes.
OSTRAK_WIDE std::size_t foldWideX86(const CrcFoldKeys& keys, std::uint32_t state,
                                    const std::uint8_t* data, std::size_t length,
                                    std::uint8_t (&lanes)[64]) {
    const __m512i by256 = keysInEachLane(keys.by256First, keys.by256Second);
    const __m512i by64 = keysInEachLane(keys.by64First, keys.by64Second);
    // The register state is added to the first four bytes.
    __m512i z0 = _mm512_xor_si512(loadWide(data), _mm512_set_epi64(0, 0, 0, 0, 0, 0, 0, state));
    __m512i z1 = loadWide(data + 64);
    __m512i z2 = loadWide(data + 128);
    __m512i z3 = loadWide(data + 192);
    std::size_t at = 256;
    for (; length - at >= 256; at += 256) {
        z0 = foldWideInto(z0, by256, loadWide(data + at));
        z1 = foldWideInto(z1, by256, loadWide(data + at + 64));
        z2 = foldWideInto(z2, by256, loadWide(data + at + 128));
        z3 = foldWideInto(z3, by256, loadWide(data + at + 192));
    }
    z1 = foldWideInto(z0, by64, z1);
    z2 = foldWideInto(z1, by64, z2);
    z3 = foldWideInto(z2, by64, z3);
    _mm512_storeu_si512(lanes, z3);
    return at;
}

#undef OSTRAK_WIDE

#endif

__attribute__((target("pclmul"))) std::size_t foldX86(const CrcFoldKeys& keys, std::uint32_t state,
                                                      const std::uint8_t* data, std::size_t length,
                                                      std::uint8_t (&folded)[16]) {
    const __m128i by64 = _mm_set_epi64x(static_cast<long long>(keys.by64Second),
                                        static_cast<long long>(keys.by64First));
    const __m128i by16 = _mm_set_epi64x(static_cast<long long>(keys.by16Second),
                                        static_cast<long long>(keys.by16First));
    // The register state is added to the first four bytes.
    __m128i x0 = _mm_xor_si128(load(data), _mm_cvtsi32_si128(static_cast<int>(state)));
    __m128i x1 = load(data + 16);
    __m128i x2 = load(data + 32);
    __m128i x3 = load(data + 48);
    std::size_t at = 64;
#ifdef OSTRAK_CRC_FOLD_WIDE
    if (length >= 256 && crcFoldWideInUse()) {
        std::uint8_t lanes[64];
        at = foldWideX86(keys, state, data, length, lanes);
        x0 = load(lanes);
        x1 = load(lanes + 16);
        x2 = load(lanes + 32);
        x3 = load(lanes + 48);
    }
#endif
    for (; length - at >= 64; at += 64) {
        x0 = foldInto(x0, by64, load(data + at));
        x1 = foldInto(x1, by64, load(data + at + 16));
        x2 = foldInto(x2, by64, load(data + at + 32));
        x3 = foldInto(x3, by64, load(data + at + 48));
    }
    x1 = foldInto(x0, by16, x1);
    x2 = foldInto(x1, by16, x2);
    x3 = foldInto(x2, by16, x3);
    for (; length - at >= 16; at += 16) {
        x3 = foldInto(x3, by16, load(data + at));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(folded), x3);
    return at;
}

#endif

}  // namespace

bool crcFoldInUse() {
#ifdef OSTRAK_CRC_FOLD_X86
    return enabled.load(std::memory_order_relaxed) && processorFolds();
#else
    return false;
#endif
}

void setCrcFold(bool on) { enabled.store(on, std::memory_order_relaxed); }

bool crcFoldWideInUse() {
#ifdef OSTRAK_CRC_FOLD_WIDE
    return crcFoldInUse() && wideEnabled.load(std::memory_order_relaxed) && processorFoldsWide();
#else
    return false;
#endif
}

void setCrcFoldWide(bool on) { wideEnabled.store(on, std::memory_order_relaxed); }

std::size_t crcFold(const CrcFoldKeys& keys, std::uint32_t state, const std::uint8_t* data,
                    std::size_t length, std::uint8_t (&folded)[16]) {
#ifdef OSTRAK_CRC_FOLD_X86
    return foldX86(keys, state, data, length, folded);
#else
    (void)keys, (void)state, (void)data, (void)length, (void)folded;
    std::abort();
#endif
}

}  // namespace Ostrak
