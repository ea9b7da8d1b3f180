// SPDX-License-Identifier: MIT
// Crc32 throughput (second argument 1: folded with carry-less products where the
// processor has them; 0: byte-wise), the verification loop of the patchers
// (FileBin::load in pieces chained through Crc32) over a scratch file, and typed
// buffer reads.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/buffer.h"
#include "core/crc_fold.h"
#include "core/file.h"
#include "platform/file.h"

namespace Ostrak {
namespace {

Buffer patternBuffer(std::uint32_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::uint32_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 31 + (i >> 9));
    return Buffer(bytes.data(), size);
}

void BM_Crc32(benchmark::State& state) {
    const Buffer data = patternBuffer(static_cast<std::uint32_t>(state.range(0)));
    // 2: four 128-bit lanes at a time where the processor has them; 1: 64 bytes at a
    // time; 0: byte-wise.
    setCrcFold(state.range(1) != 0);
    setCrcFoldWide(state.range(1) == 2);
    for (auto _ : state) benchmark::DoNotOptimize(Crc32(0, data.data(), data.size()));
    setCrcFold(true);
    setCrcFoldWide(true);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Crc32)->ArgsProduct({{2352, 1 << 20, 8 << 20}, {2, 1, 0}});

// The image check of the patchers: the whole file in pieces, each through Crc32.
void BM_VerifyFileInPieces(benchmark::State& state) {
    const auto fileSize = static_cast<std::uint32_t>(state.range(0));
    const auto piece = static_cast<std::uint32_t>(state.range(1));
    FileBin file("core_bench_image.bin", false, kPathFile);
    static_cast<Buffer&>(file) = patternBuffer(fileSize);
    if (file.save() == 0) {
        state.SkipWithError("cannot write the scratch file");
        return;
    }
    file.Buffer::release();
    for (auto _ : state) {
        std::uint32_t crc = 0;
        std::int8_t result;
        do {
            result = file.load(0, 0, piece);
            if (result == 0) break;
            crc = Crc32(crc, file.data(), file.bufferSize());
        } while (result != FileBin::kLastPiece);
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * fileSize);
    static_cast<void>(Platform::removeFile("core_bench_image.bin"));
}
BENCHMARK(BM_VerifyFileInPieces)
    ->Args({64 << 20, 4 << 20})
    ->Args({64 << 20, 16 << 20})
    ->Unit(benchmark::kMillisecond);

// Reads of the header fields of every 2352-byte sector of a buffer.
void BM_TypedReads(benchmark::State& state) {
    const Buffer data = patternBuffer(2352 * 512);
    for (auto _ : state) {
        std::uint32_t sum = 0;
        for (std::uint32_t sector = 0; sector < 512; ++sector) {
            const std::uint32_t base = sector * 2352;
            sum += data.getU32BE(base + 12) + data.getU32LE(base + 16) + data.getU16LE(base + 20);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 512);
}
BENCHMARK(BM_TypedReads);

}  // namespace
}  // namespace Ostrak

BENCHMARK_MAIN();
