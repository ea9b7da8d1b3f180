// SPDX-License-Identifier: MIT
// Integers stored in a fixed byte order inside byte arrays, whatever the host's own:
// little-endian (the PS1's words, CD sector EDC, container tables), big-endian
// (SCSI command blocks, range coder input) and the both-byte-order fields of
// ECMA-119 (7.2.3, 7.3.3). Header-only and free of other project code, so every
// library and tool can use it.
#pragma once

#include <cstdint>

namespace Ostrak {

[[nodiscard]] constexpr std::uint16_t readLe16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

[[nodiscard]] constexpr std::uint16_t readBe16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

[[nodiscard]] constexpr std::uint32_t readLe32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

[[nodiscard]] constexpr std::uint32_t readBe32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
           std::uint32_t{p[3]};
}

constexpr void writeLe16(std::uint8_t* p, std::uint16_t value) {
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
}

constexpr void writeBe16(std::uint8_t* p, std::uint16_t value) {
    p[0] = static_cast<std::uint8_t>(value >> 8);
    p[1] = static_cast<std::uint8_t>(value);
}

constexpr void writeLe32(std::uint8_t* p, std::uint32_t value) {
    writeLe16(p, static_cast<std::uint16_t>(value));
    writeLe16(p + 2, static_cast<std::uint16_t>(value >> 16));
}

constexpr void writeBe32(std::uint8_t* p, std::uint32_t value) {
    writeBe16(p, static_cast<std::uint16_t>(value >> 16));
    writeBe16(p + 2, static_cast<std::uint16_t>(value));
}

// ECMA-119 7.2.3: the little-endian copy, then the big-endian one (4 bytes).
constexpr void writeBoth16(std::uint8_t* p, std::uint16_t value) {
    writeLe16(p, value);
    writeBe16(p + 2, value);
}

// ECMA-119 7.3.3: the little-endian copy, then the big-endian one (8 bytes).
constexpr void writeBoth32(std::uint8_t* p, std::uint32_t value) {
    writeLe32(p, value);
    writeBe32(p + 4, value);
}

}  // namespace Ostrak
