// SPDX-License-Identifier: MIT
// Reinsertion (every sector rewritten with EDC and ECC) and container split and
// rebuild, against the plain copy of the same bytes through the same file layer.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "discimage/sector.h"
#include "native/ravelin/containers.h"
#include "native/ravelin/dumprein.h"
#include "native/ravelin/filecopy.h"
#include "platform/file.h"
#include "platform/folder.h"
#include "tests/support/files.h"

namespace {

using namespace Ostrak::Ravelin;
using Ostrak::writeLe32;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kFileSectors = 2048;  // a 4 MiB file
constexpr std::uint32_t kImageSectors = 100 + kFileSectors;

std::string scratch() {
    static const std::string folder = [] {
        auto path = std::filesystem::temp_directory_path() / "ravelin-bench";
        std::filesystem::create_directories(path);
        return path.string();
    }();
    return folder;
}

// A benchmark whose input cannot be written stops at once.
void writeInput(const std::string& path, const Bytes& bytes) {
    if (!Ostrak::Testing::writeFile(path, bytes)) std::abort();
}

// An image whose table lists entry 0 at sector 100 and entry 1 at the image's end.
Bytes imageWithTable() {
    Bytes image(std::size_t{kImageSectors} * Ostrak::RawSector::size);
    for (std::uint32_t s = 0; s < kImageSectors; ++s) {
        Ostrak::writeSyncHeader(image.data() + std::size_t{s} * Ostrak::RawSector::size, s);
    }
    std::uint8_t* table = image.data() + 24 * Ostrak::RawSector::size + Ostrak::RawSector::userData;
    writeLe32(table, 100);
    writeLe32(table + 4, kImageSectors);
    for (std::size_t w = 2; w < 512; ++w) writeLe32(table + 4 * w, kImageSectors);
    return image;
}

void BM_Reinsert(benchmark::State& state) {
    std::string image = scratch() + "\\disc.img";
    std::string work = scratch() + "\\work";
    writeInput(image, imageWithTable());
    DumpReinState dumpRein;
    if (dumpReinInit(dumpRein, image, work) != Success) std::abort();
    Bytes file(std::size_t{kFileSectors} * Ostrak::userDataSize, 0x5A);
    for (auto _ : state) {
        state.PauseTiming();
        writeInput(work + "\\0000", file);
        state.ResumeTiming();
        if (dumpReinRein(dumpRein, 0, work) != Success) std::abort();
    }
    static_cast<void>(dumpReinClose(dumpRein, work));
    state.SetBytesProcessed(state.iterations() * std::int64_t{kFileSectors} *
                            Ostrak::RawSector::size);
}
BENCHMARK(BM_Reinsert)->Unit(benchmark::kMillisecond);

// The baseline: the same raw bytes copied from one file to another.
void BM_PlainCopy(benchmark::State& state) {
    std::string from = scratch() + "\\from.bin";
    std::string to = scratch() + "\\to.bin";
    writeInput(from, Bytes(std::size_t{kFileSectors} * Ostrak::RawSector::size, 0x5A));
    for (auto _ : state) {
        Ostrak::Platform::File in, out;
        if (!in.open(from.c_str(), Ostrak::Platform::OpenMode::Read, true) ||
            !out.open(to.c_str(), Ostrak::Platform::OpenMode::Truncate, true) ||
            !copyBytes(in, out, std::uint64_t{kFileSectors} * Ostrak::RawSector::size)) {
            std::abort();
        }
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t{kFileSectors} *
                            Ostrak::RawSector::size);
}
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond);

// Split then rebuild of a cpt container of 199 parts of 20 KiB each.
void BM_CptSplitRebuild(benchmark::State& state) {
    constexpr std::uint32_t kParts = 199, kPartSize = 20 * 1024;
    Bytes container(4 * kParts + 8);
    writeLe32(container.data(), kParts);
    for (std::uint32_t i = 0; i <= kParts; ++i) {
        writeLe32(container.data() + 4 + std::size_t{4} * i, 4 * kParts + 8 + i * kPartSize);
    }
    container.resize(container.size() + std::size_t{kParts} * kPartSize, 0x33);
    writeInput(scratch() + "\\box.cpt", container);
    for (auto _ : state) {
        if (cptSplit(scratch(), "box.cpt") != Success) std::abort();
        if (cptRebuild(scratch(), "box.cpt") != Success) std::abort();
    }
    state.SetBytesProcessed(state.iterations() * 2 * std::int64_t(container.size()));
}
BENCHMARK(BM_CptSplitRebuild)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
