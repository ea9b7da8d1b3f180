// SPDX-License-Identifier: MIT
// Hand-built VCDIFF deltas (RFC 3284): the integers, windows and whole deltas the
// decoder's tests and benchmarks feed it. Needs zlib only, for the windows' Adler-32.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Ostrak::Testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// RFC 3284 section 2: base-128, most significant digit first.
inline void appendInteger(Bytes& out, std::uint64_t value) {
    // Ten digits are enough for any 64-bit value, because 64 bits need at most ten 7-bit groups.
    std::uint8_t digits[10];
    int count = 0;
    // Digits are gathered least significant first, and the do loop emits one digit even for zero.
    // Example: 300 gives 0x2C then 0x02, which are written out as 0x82 0x2C.
    do {
        digits[count++] = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    // Every digit except the last carries the continuation bit 0x80.
    while (count > 1) {
        out.push_back(digits[--count] | 0x80);
    }
    out.push_back(digits[0]);
}

inline std::uint32_t adlerOf(const Bytes& bytes) {
    // Starts from the value zlib returns for no input, then runs over the bytes.
    return static_cast<std::uint32_t>(
        adler32(adler32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size())));
}

// One window's fields as encodeWindow writes them. The three section lengths are taken from the
// vectors, so they always agree with the contents.
struct Window {
    std::uint8_t indicator = 0;  // VCD_SOURCE 1, VCD_TARGET 2, checksum 4
    std::uint64_t segmentLength = 0;
    std::uint64_t segmentPosition = 0;
    std::uint64_t targetLength = 0;
    Bytes data;
    Bytes instructions;
    Bytes addresses;
    std::uint32_t checksum = 0;
    std::uint8_t deltaIndicator = 0;
};

// The delta encoding is built first because the window prefixes it with its own length. When
// indicator bit 0x04 is set, the checksum goes big-endian after the three section lengths. The
// sections follow in the order data, instructions, addresses.
inline Bytes encodeWindow(const Window& window) {
    Bytes delta;
    appendInteger(delta, window.targetLength);
    delta.push_back(window.deltaIndicator);
    appendInteger(delta, window.data.size());
    appendInteger(delta, window.instructions.size());
    appendInteger(delta, window.addresses.size());
    if ((window.indicator & 0x04) != 0) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            delta.push_back(static_cast<std::uint8_t>(window.checksum >> shift));
        }
    }
    for (const Bytes* section : {&window.data, &window.instructions, &window.addresses}) {
        delta.insert(delta.end(), section->begin(), section->end());
    }
    Bytes out{window.indicator};
    // Segment length and position are written only when the source or target bit is set.
    if ((window.indicator & 0x03) != 0) {
        appendInteger(out, window.segmentLength);
        appendInteger(out, window.segmentPosition);
    }
    appendInteger(out, delta.size());
    out.insert(out.end(), delta.begin(), delta.end());
    return out;
}

inline Bytes encodeDelta(const std::vector<Window>& windows, std::uint8_t headerIndicator = 0,
                         const Bytes& applicationHeader = {}) {
    // The four fixed RFC 3284 header bytes, then the header indicator. With bit 0x04 set, the
    // application header follows, prefixed by its length.
    Bytes out{0xD6, 0xC3, 0xC4, 0x00, headerIndicator};
    if ((headerIndicator & 0x04) != 0) {
        appendInteger(out, applicationHeader.size());
        out.insert(out.end(), applicationHeader.begin(), applicationHeader.end());
    }
    for (const Window& window : windows) {
        const Bytes encoded = encodeWindow(window);
        out.insert(out.end(), encoded.begin(), encoded.end());
    }
    return out;
}

}  // namespace Ostrak::Testing
