// SPDX-License-Identifier: MIT
// The decoder alone, in memory: no disk, so the figure is its own cost. One delta of
// 8 MiB target windows built here, shaped like an edited file's: COPYs of 2 to 34 KiB
// from the source segment (SELF addresses, mostly forward) between ADDs of 1 to
// 4 KiB, every window with its Adler-32. Throughput counts target bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "patching/vcdiff_decoder.h"
#include "patching/vcdiff_run.h"
#include "tests/support/delta_encoding.h"

namespace {

using Ostrak::Testing::appendInteger;
using Ostrak::Testing::Bytes;
constexpr std::size_t kWindow = std::size_t{8} << 20;

struct Fixture {
    Bytes source;
    Bytes delta;
    std::size_t targetSize = 0;
};

std::uint32_t nextRandom(std::uint64_t& state) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(state >> 33);
}

// One window: instructions sized explicitly (opcode 1 ADD, opcode 19 COPY mode 0).
void appendWindow(Fixture& f, std::uint64_t& state, std::size_t sourceStart) {
    Ostrak::Testing::Window window;
    Bytes target;
    const std::size_t segment = std::min(kWindow, f.source.size() - sourceStart);
    std::size_t cursor = 0;
    while (target.size() < kWindow) {
        const std::size_t add =
            std::min<std::size_t>(1024 + nextRandom(state) % 3072, kWindow - target.size());
        for (std::size_t i = 0; i < add; ++i) {
            window.data.push_back(static_cast<std::uint8_t>(nextRandom(state)));
        }
        target.insert(target.end(), window.data.end() - static_cast<std::ptrdiff_t>(add),
                      window.data.end());
        window.instructions.push_back(1);
        appendInteger(window.instructions, add);
        if (target.size() == kWindow) {
            break;
        }
        std::size_t copy =
            std::min<std::size_t>(2048 + nextRandom(state) % 32768, kWindow - target.size());
        cursor = nextRandom(state) % 16 == 0 ? nextRandom(state) % segment : cursor;
        copy = std::min(copy, segment - cursor);
        target.insert(target.end(),
                      f.source.begin() + static_cast<std::ptrdiff_t>(sourceStart + cursor),
                      f.source.begin() + static_cast<std::ptrdiff_t>(sourceStart + cursor + copy));
        window.instructions.push_back(19);
        appendInteger(window.instructions, copy);
        appendInteger(window.addresses, cursor);
        cursor = (cursor + copy + add) % segment;
    }
    window.indicator = 0x05;  // a source segment, and the target's Adler-32
    window.segmentLength = segment;
    window.segmentPosition = sourceStart;
    window.targetLength = target.size();
    window.checksum = Ostrak::Testing::adlerOf(target);
    const Bytes encoded = Ostrak::Testing::encodeWindow(window);
    f.delta.insert(f.delta.end(), encoded.begin(), encoded.end());
    f.targetSize += target.size();
}

const Fixture& fixture() {
    static const Fixture built = [] {
        Fixture f;
        std::uint64_t state = 1;
        f.source.resize(5 * kWindow);
        for (auto& byte : f.source) {
            byte = static_cast<std::uint8_t>(nextRandom(state));
        }
        f.delta = {0xD6, 0xC3, 0xC4, 0x00, 0x00};
        for (std::size_t window = 0; window < 5; ++window) {
            appendWindow(f, state, window * kWindow);
        }
        return f;
    }();
    return built;
}

// The delta in chunks, source blocks from memory, target windows looked at and
// dropped: the delta has no VCD_TARGET window, so nothing needs keeping.
class DiscardingEnds : public Ostrak::VcdiffEnds {
public:
    DiscardingEnds(const Fixture& f, std::size_t chunkSize) : f_(f), delta_(f.delta, chunkSize) {}

    std::int32_t nextDelta(std::span<const std::uint8_t>& piece, bool& last) override {
        delta_.next(piece, last);
        return 0;
    }
    std::int32_t readBlock(Ostrak::VcdiffBlockOrigin, std::uint64_t start,
                           std::span<std::uint8_t> buffer, std::size_t& count) override {
        if (start >= f_.source.size()) return 0;
        count = static_cast<std::size_t>(
            std::min<std::uint64_t>(buffer.size(), f_.source.size() - start));
        std::copy_n(f_.source.begin() + static_cast<std::ptrdiff_t>(start), count, buffer.begin());
        return 0;
    }
    std::int32_t writeWindow(std::span<const std::uint8_t> window) override {
        benchmark::DoNotOptimize(window.data());
        return 0;
    }

private:
    const Fixture& f_;
    Ostrak::DeltaPieces delta_;
};

// Feeds the delta in chunks of range(0) bytes, as the patch step does with 16384.
void DecodeInMemory(benchmark::State& state) {
    const Fixture& f = fixture();
    const auto chunk = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        Ostrak::VcdiffDecoder decoder;
        DiscardingEnds ends(f, chunk);
        if (Ostrak::runVcdiff(decoder, ends) != 0) {
            state.SkipWithError("the decoder refused the delta");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.targetSize));
}
BENCHMARK(DecodeInMemory)->Arg(16384)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
