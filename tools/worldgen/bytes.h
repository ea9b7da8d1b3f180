// SPDX-License-Identifier: MIT
// Little helpers to lay out on-disc structures: padded text fields and sizes rounded
// to whole units. Integers in a fixed byte order come from core/byte_order.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/byte_order.h"

namespace Ostrak::Worldgen {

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
