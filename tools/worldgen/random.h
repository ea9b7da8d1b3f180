// SPDX-License-Identifier: MIT
// The generator's only source of variety: a seeded SplitMix64 sequence. Everything
// the world contains is a function of the seed and of the order of the draws, so
// the same seed always gives the same bytes on every platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Ostrak::Worldgen {

class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // Uniform in [low, high], both inclusive.
    std::uint32_t between(std::uint32_t low, std::uint32_t high) {
        return low + static_cast<std::uint32_t>(next() % (std::uint64_t{high} - low + 1));
    }

    void fill(std::uint8_t* out, std::size_t size) {
        std::size_t i = 0;
        for (; i + 8 <= size; i += 8) {
            const std::uint64_t v = next();
            for (std::size_t b = 0; b < 8; ++b) {
                out[i + b] = static_cast<std::uint8_t>(v >> (8 * b));
            }
        }
        if (i < size) {
            const std::uint64_t v = next();
            for (std::size_t b = 0; i < size; ++b, ++i) {
                out[i] = static_cast<std::uint8_t>(v >> (8 * b));
            }
        }
    }

    // An independent sequence for one named part of the world (a file, a member),
    // so that changing one part never shifts the bytes of another.
    static Random forPart(std::uint64_t seed, std::uint64_t part) {
        Random mix(seed ^ (part * 0xD1B54A32D192ED03ull));
        return Random(mix.next());
    }

private:
    std::uint64_t state_;
};

// The part key of a named thing (a file, a member, a stream): FNV-1a of its name.
inline std::uint64_t nameHash(std::string_view name) {
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (char c : name) {
        h = (h ^ static_cast<std::uint8_t>(c)) * 0x100000001B3ull;
    }
    return h;
}

}  // namespace Ostrak::Worldgen
