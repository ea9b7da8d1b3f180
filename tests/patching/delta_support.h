// SPDX-License-Identifier: MIT
// Test support: hand-built VCDIFF deltas (delta_encoding.h) and a run of the decoder
// over a delta held in memory.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "patching/vcdiff_decoder.h"
#include "patching/vcdiff_run.h"
#include "tests/support/delta_encoding.h"
#include "tests/support/memory_ends.h"

namespace Ostrak::Testing {

struct Outcome {
    VcdiffStatus status = VcdiffStatus::InputNeeded;  // InputNeeded: complete
    Bytes output;
    std::vector<VcdiffStatus> events;
    Bytes applicationHeader;
};

// Records every event of a run in memory and ends it when the decoder seems never
// to finish.
class RecordingEnds : public MemoryEnds {
public:
    static constexpr std::int32_t kEndless = kOutputCapReached + 1;

    RecordingEnds(const Bytes& delta, const Bytes& source, std::size_t chunkSize, Outcome& outcome)
        : MemoryEnds(delta, source, chunkSize), outcome_(outcome) {}

    std::int32_t observe(VcdiffStatus status, const VcdiffDecoder& decoder) override {
        if (outcome_.events.size() >= 10'000'000) return kEndless;
        outcome_.events.push_back(status);
        if (status == VcdiffStatus::HeaderDecoded) {
            const auto header = decoder.applicationHeader();
            outcome_.applicationHeader.assign(header.begin(), header.end());
        }
        return 0;
    }

private:
    Outcome& outcome_;
};

// Feeds the delta in chunks of chunkSize (the last one flushed), serves source blocks
// from source and target blocks from the output so far.
inline Outcome runDecoder(const Bytes& delta, const Bytes& source,
                          std::size_t chunkSize = std::numeric_limits<std::size_t>::max(),
                          const VcdiffLimits& limits = {}) {
    VcdiffDecoder decoder(limits);
    Outcome outcome;
    RecordingEnds ends(delta, source, chunkSize, outcome);
    const std::int32_t result = runVcdiff(decoder, ends);
    outcome.output = ends.output();
    if (result < 0) outcome.status = static_cast<VcdiffStatus>(result);
    if (result == RecordingEnds::kEndless) {
        outcome.events.push_back(VcdiffStatus::InputNeeded);
        ADD_FAILURE() << "the decoder did not finish";
    }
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
