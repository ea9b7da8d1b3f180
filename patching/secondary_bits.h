// SPDX-License-Identifier: MIT
// The bit order of the reference encoder's Huffman coders: the bits of each byte
// are taken from the least significant one up, and a value of several bits arrives
// most significant bit first.
#pragma once

#include <cstdint>
#include <span>

namespace Ostrak::Secondary {

class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t> input)
        : next_(input.data()), end_(input.data() + input.size()) {}

    [[nodiscard]] bool bit(unsigned& value) {
        if (mask_ == 0x100) {
            if (next_ == end_) {
                return false;
            }
            byte_ = *next_++;
            mask_ = 1;
        }
        value = (byte_ & mask_) != 0 ? 1 : 0;
        mask_ <<= 1;
        return true;
    }

    [[nodiscard]] bool bits(unsigned count, unsigned& value) {
        value = 0;
        for (unsigned i = 0; i < count; ++i) {
            unsigned b = 0;
            if (!bit(b)) {
                return false;
            }
            value = (value << 1) | b;
        }
        return true;
    }

    // True once every byte has been started (the rest of the last one is padding).
    [[nodiscard]] bool usedUp() const { return next_ == end_; }

private:
    const std::uint8_t* next_;
    const std::uint8_t* end_;
    unsigned byte_ = 0;
    unsigned mask_ = 0x100;
};

}  // namespace Ostrak::Secondary
