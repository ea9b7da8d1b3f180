// Test support: hand-built VCDIFF deltas (delta_encoding.h) and a driver that runs
// the decoder over a delta held in memory.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "patching/vcdiff_decoder.h"
#include "tests/support/delta_encoding.h"

namespace Ostrak::Testing {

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
                const Bytes& from =
                    request.origin == VcdiffBlockOrigin::Source ? source : outcome.output;
                const auto buffer = decoder.blockBuffer();
                const std::uint64_t start = request.number * VcdiffDecoder::kBlockSize;
                std::size_t count = 0;
                if (start < from.size()) {
                    count = static_cast<std::size_t>(
                        std::min<std::uint64_t>(buffer.size(), from.size() - start));
                    std::copy_n(from.begin() + static_cast<std::ptrdiff_t>(start), count,
                                buffer.begin());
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
