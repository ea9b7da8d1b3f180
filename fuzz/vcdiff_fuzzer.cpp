// SPDX-License-Identifier: MIT
// Drives the VCDIFF decoder over an arbitrary delta, as the patch application does:
// input fed in chunks (their size taken from the first byte, so chunk boundaries fall
// everywhere), source blocks served from a synthetic 40000-byte source, target blocks
// from the output kept so far. Small limits keep each run fast; any crash, sanitizer
// report or endless loop is a finding.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "patching/vcdiff_decoder.h"
#include "patching/vcdiff_run.h"
#include "tests/support/memory_ends.h"

namespace {

constexpr std::size_t kMaxOutput = std::size_t{1} << 24;

const std::vector<std::uint8_t>& source() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> made(40000);
        for (std::size_t i = 0; i < made.size(); ++i)
            made[i] = static_cast<std::uint8_t>((std::uint64_t{i} * 2654435761u) >> 13);
        return made;
    }();
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t chunkSize = 1 + (data[0] % 64) * 97;
    Ostrak::VcdiffLimits limits;
    limits.maxTargetWindow = std::size_t{1} << 20;
    limits.maxDeltaEncoding = std::size_t{1} << 20;
    limits.maxApplicationHeader = 4096;
    limits.cachedBlocks = 3;
    Ostrak::VcdiffDecoder decoder(limits);
    Ostrak::Testing::MemoryEnds ends({data + 1, size - 1}, source(), chunkSize, kMaxOutput);
    static_cast<void>(Ostrak::runVcdiff(decoder, ends));
    return 0;
}
