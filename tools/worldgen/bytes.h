// Little helpers to lay out on-disc structures: integers in either byte order and
// in the both-byte-order form of ECMA-119 (7.2.3, 7.3.3), and padded text fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Ostrak::Worldgen {

inline void putLE16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

inline void putBE16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}

inline void putLE32(std::uint8_t* p, std::uint32_t v) {
    putLE16(p, static_cast<std::uint16_t>(v));
    putLE16(p + 2, static_cast<std::uint16_t>(v >> 16));
}

inline void putBE32(std::uint8_t* p, std::uint32_t v) {
    putBE16(p, static_cast<std::uint16_t>(v >> 16));
    putBE16(p + 2, static_cast<std::uint16_t>(v));
}

// ECMA-119 7.2.3: little-endian copy, then big-endian copy (4 bytes).
inline void putBoth16(std::uint8_t* p, std::uint16_t v) {
    putLE16(p, v);
    putBE16(p + 2, v);
}

// ECMA-119 7.3.3: little-endian copy, then big-endian copy (8 bytes).
inline void putBoth32(std::uint8_t* p, std::uint32_t v) {
    putLE32(p, v);
    putBE32(p + 4, v);
}

inline std::uint16_t getLE16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t getLE32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Copies text into a field of width bytes and fills the rest with fill.
inline void putText(std::uint8_t* p, std::size_t width, std::string_view text, std::uint8_t fill) {
    for (std::size_t i = 0; i < width; ++i) {
        p[i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : fill;
    }
}

inline constexpr std::uint32_t roundUp(std::uint32_t value, std::uint32_t unit) {
    return (value + unit - 1) / unit * unit;
}

inline constexpr std::uint32_t sectorsFor(std::uint32_t bytes, std::uint32_t unit) {
    return (bytes + unit - 1) / unit;
}

}  // namespace Ostrak::Worldgen
