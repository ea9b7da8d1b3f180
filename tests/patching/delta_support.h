// Test support: hand-built VCDIFF deltas and a driver that runs the decoder over a
// delta held in memory.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "patching/vcdiff_decoder.h"

namespace Ostrak::Testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// RFC 3284 section 2: base-128, most significant digit first.
inline void appendInteger(Bytes& out, std::uint64_t value) {
    std::uint8_t digits[10];
    int count = 0;
    do {
        digits[count++] = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (count > 1) {
        out.push_back(digits[--count] | 0x80);
    }
    out.push_back(digits[0]);
}

inline std::uint32_t adlerOf(const Bytes& bytes) {
    return static_cast<std::uint32_t>(
        adler32(adler32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size())));
}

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

struct Outcome {
    VcdiffStatus status = VcdiffStatus::InputNeeded;  // InputNeeded: complete
    Bytes output;
    std::vector<VcdiffStatus> events;
    Bytes applicationHeader;
};

// Feeds the delta in chunks of chunkSize (the last one flushed), serves source blocks
// from source and target blocks from the output so far.
inline Outcome runDecoder(const Bytes& delta, const Bytes& source,
                          std::size_t chunkSize = std::numeric_limits<std::size_t>::max(),
                          const VcdiffLimits& limits = {}) {
    VcdiffDecoder decoder(limits);
    Outcome outcome;
    std::size_t fed = 0;
    bool flushed = false;
    for (int guard = 0; guard < 10'000'000; ++guard) {
        const VcdiffStatus status = decoder.decode();
        outcome.events.push_back(status);
        if (isVcdiffError(status)) {
            outcome.status = status;
            return outcome;
        }
        switch (status) {
        case VcdiffStatus::InputNeeded: {
            if (flushed) {
                return outcome;
            }
            const std::size_t length = std::min(chunkSize, delta.size() - fed);
            flushed = fed + length == delta.size();
            decoder.feed(delta.data() + fed, length, flushed);
            fed += length;
            break;
        }
        case VcdiffStatus::HeaderDecoded: {
            const auto header = decoder.applicationHeader();
            outcome.applicationHeader.assign(header.begin(), header.end());
            break;
        }
        case VcdiffStatus::OutputReady: {
            const auto output = decoder.output();
            outcome.output.insert(outcome.output.end(), output.begin(), output.end());
            decoder.consumeOutput();
            break;
        }
        case VcdiffStatus::BlockNeeded: {
            const auto request = decoder.blockRequest();
            const Bytes& from = request.origin == VcdiffBlockOrigin::Source ? source : outcome.output;
            const auto buffer = decoder.blockBuffer();
            const std::uint64_t start = request.number * VcdiffDecoder::kBlockSize;
            std::size_t count = 0;
            if (start < from.size()) {
                count = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), from.size() - start));
                std::copy_n(from.begin() + static_cast<std::ptrdiff_t>(start), count, buffer.begin());
            }
            decoder.blockLoaded(count);
            break;
        }
        default:
            break;
        }
    }
    outcome.status = VcdiffStatus::InputNeeded;
    outcome.events.push_back(VcdiffStatus::InputNeeded);
    ADD_FAILURE() << "the decoder did not finish";
    return outcome;
}

// A deterministic pseudo-random byte string (splitmix64).
inline Bytes pseudoRandomBytes(std::size_t size, std::uint64_t seed) {
    Bytes out(size);
    std::uint64_t state = seed;
    for (std::size_t i = 0; i < size; i += 8) {
        state += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        for (std::size_t j = 0; j < 8 && i + j < size; ++j) {
            out[i + j] = static_cast<std::uint8_t>(z >> (8 * j));
        }
    }
    return out;
}

// The source of the reference encoder's delta in the fixtures: 40000 bytes of a
// multiplicative hash.
inline Bytes encoderSource() {
    Bytes source(40000);
    for (std::size_t i = 0; i < source.size(); ++i) {
        source[i] = static_cast<std::uint8_t>((std::uint64_t{i} * 2654435761u) >> 13);
    }
    return source;
}

// Its target: source[1000, 5000) + "hello world" x 20 + source[30000, 36000).
inline Bytes encoderTarget() {
    const Bytes source = encoderSource();
    Bytes target(source.begin() + 1000, source.begin() + 5000);
    for (int i = 0; i < 20; ++i) {
        const Bytes words = bytesOf("hello world");
        target.insert(target.end(), words.begin(), words.end());
    }
    target.insert(target.end(), source.begin() + 30000, source.begin() + 36000);
    return target;
}

}  // namespace Ostrak::Testing
