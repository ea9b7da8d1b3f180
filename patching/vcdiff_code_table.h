// SPDX-License-Identifier: MIT
// The default instruction code table of RFC 3284 section 5.6 and the fixed layout of
// the stream header (section 4.1).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace Ostrak::Vcdiff {

// Instruction types (RFC 3284 section 5.4).
constexpr std::uint8_t kNoop = 0;
constexpr std::uint8_t kAdd = 1;
constexpr std::uint8_t kRun = 2;
constexpr std::uint8_t kCopy = 3;

// Address modes of the default cache (section 5.3): SELF, HERE, 4 near, 3 same.
constexpr std::uint8_t kModeSelf = 0;
constexpr std::uint8_t kModeHere = 1;
constexpr std::uint8_t kNearSlots = 4;
constexpr std::uint8_t kSameSlots = 3;
constexpr std::uint8_t kFirstNearMode = 2;
constexpr std::uint8_t kFirstSameMode = kFirstNearMode + kNearSlots;
constexpr std::uint8_t kModeCount = kFirstSameMode + kSameSlots;

// Header (section 4.1): 3 magic bytes and the version byte 0, then the indicator.
constexpr std::array<std::uint8_t, 4> kMagic = {0xD6, 0xC3, 0xC4, 0x00};
constexpr std::uint8_t kHeaderSecondary = 0x01;    // VCD_DECOMPRESS
constexpr std::uint8_t kHeaderCodeTable = 0x02;    // VCD_CODETABLE
constexpr std::uint8_t kHeaderApplication = 0x04;  // application header follows
// Window indicator (section 4.2) and the checksum extension.
constexpr std::uint8_t kWindowSource = 0x01;    // VCD_SOURCE
constexpr std::uint8_t kWindowTarget = 0x02;    // VCD_TARGET
constexpr std::uint8_t kWindowChecksum = 0x04;  // Adler-32 of the target window
// Delta indicator (section 4.3): which sections went through the secondary compressor.
constexpr std::uint8_t kDeltaData = 0x01;          // VCD_DATACOMP
constexpr std::uint8_t kDeltaInstructions = 0x02;  // VCD_INSTCOMP
constexpr std::uint8_t kDeltaAddresses = 0x04;     // VCD_ADDRCOMP
constexpr std::uint8_t kDeltaCompressed = kDeltaData | kDeltaInstructions | kDeltaAddresses;

struct CodeHalf {
    std::uint8_t type = kNoop;
    std::uint8_t size = 0;  // 0: the size follows in the instructions section
    std::uint8_t mode = 0;
};

struct CodeEntry {
    CodeHalf first;
    CodeHalf second;
};

using CodeTable = std::array<CodeEntry, 256>;

[[nodiscard]] constexpr CodeTable makeDefaultCodeTable() {
    CodeTable table{};
    std::size_t index = 0;
    table[index++] = {{kRun, 0, 0}, {}};
    for (std::uint8_t size = 0; size <= 17; ++size) {
        table[index++] = {{kAdd, size, 0}, {}};
    }
    for (std::uint8_t mode = 0; mode < kModeCount; ++mode) {
        table[index++] = {{kCopy, 0, mode}, {}};
        for (std::uint8_t size = 4; size <= 18; ++size) {
            table[index++] = {{kCopy, size, mode}, {}};
        }
    }
    for (std::uint8_t mode = 0; mode < kFirstSameMode; ++mode) {
        for (std::uint8_t add = 1; add <= 4; ++add) {
            for (std::uint8_t copy = 4; copy <= 6; ++copy) {
                table[index++] = {{kAdd, add, 0}, {kCopy, copy, mode}};
            }
        }
    }
    for (std::uint8_t mode = kFirstSameMode; mode < kModeCount; ++mode) {
        for (std::uint8_t add = 1; add <= 4; ++add) {
            table[index++] = {{kAdd, add, 0}, {kCopy, 4, mode}};
        }
    }
    for (std::uint8_t mode = 0; mode < kModeCount; ++mode) {
        table[index++] = {{kCopy, 4, mode}, {kAdd, 1, 0}};
    }
    return table;
}

inline constexpr CodeTable kDefaultCodeTable = makeDefaultCodeTable();

// Indexes the RFC lists for the blocks of the table.
static_assert(kDefaultCodeTable[18].first.size == 17);
static_assert(kDefaultCodeTable[19].first.type == kCopy && kDefaultCodeTable[19].first.size == 0);
static_assert(kDefaultCodeTable[162].first.mode == 8 && kDefaultCodeTable[162].first.size == 18);
static_assert(kDefaultCodeTable[163].second.mode == 0 && kDefaultCodeTable[234].second.mode == 5);
static_assert(kDefaultCodeTable[235].second.mode == 6 && kDefaultCodeTable[246].second.mode == 8);
static_assert(kDefaultCodeTable[247].first.mode == 0 && kDefaultCodeTable[255].first.mode == 8);
static_assert(kDefaultCodeTable[255].second.type == kAdd);

}  // namespace Ostrak::Vcdiff
