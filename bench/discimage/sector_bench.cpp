// SPDX-License-Identifier: MIT
// Form 1 sector generation: user data to complete raw sectors (EDC, P, Q), in
// chunks of the size the rebuild uses. Throughput is counted in raw bytes written.
// And the check of a good sector and the repair of a damaged one, as fix-edc runs
// them on every sector and on the sectors whose check fails.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/crc_fold.h"
#include "discimage/sector.h"
#include "discimage/sector_check.h"

namespace {

void fillUserData(std::vector<std::uint8_t>& data, std::size_t bytes) {
    std::uint32_t x = 1;
    for (std::size_t i = 0; i < bytes; ++i) {
        x = x * 1664525 + 1013904223;
        data[i] = static_cast<std::uint8_t>(x >> 24);
    }
}

void Form1Generation(benchmark::State& state) {
    const auto sectors = static_cast<std::size_t>(state.range(0));
    std::vector<std::uint8_t> data(sectors * Ostrak::RawSector::size);
    for (auto _ : state) {
        state.PauseTiming();
        fillUserData(data, sectors * Ostrak::userDataSize);
        state.ResumeTiming();
        Ostrak::userDataToRaw(data.data(), sectors * Ostrak::userDataSize, 1000, true);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(Form1Generation)->Arg(1024)->Arg(10240)->Unit(benchmark::kMillisecond);

// Argument 2: folded four 128-bit lanes at a time where the processor has them; 1:
// folded 64 bytes at a time; 0: byte-wise (slice-by-16).
void EdcOnly(benchmark::State& state) {
    std::vector<std::uint8_t> sector(Ostrak::RawSector::size, 0x5A);
    Ostrak::setCrcFold(state.range(0) != 0);
    Ostrak::setCrcFoldWide(state.range(0) == 2);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Ostrak::computeEdc(sector.data(), Ostrak::RawSector::edcFirst,
                                                    Ostrak::RawSector::edcLast));
    }
    Ostrak::setCrcFold(true);
    Ostrak::setCrcFoldWide(true);
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * Ostrak::RawSector::size));
}
BENCHMARK(EdcOnly)->Arg(2)->Arg(1)->Arg(0);

// Argument 1: 256-bit vectors where the processor has them; 0: 128-bit.
void EccOnly(benchmark::State& state) {
    std::vector<std::uint8_t> sector(Ostrak::RawSector::size, 0x5A);
    Ostrak::setEccWide(state.range(0) != 0);
    for (auto _ : state) {
        Ostrak::computeEccP(sector.data() + Ostrak::RawSector::header);
        Ostrak::computeEccQ(sector.data() + Ostrak::RawSector::header);
        benchmark::DoNotOptimize(sector.data());
    }
    Ostrak::setEccWide(true);
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * Ostrak::RawSector::size));
}
BENCHMARK(EccOnly)->Arg(1)->Arg(0);

void EccPOnly(benchmark::State& state) {
    std::vector<std::uint8_t> sector(Ostrak::RawSector::size, 0x5A);
    for (auto _ : state) {
        Ostrak::computeEccP(sector.data() + Ostrak::RawSector::header);
        benchmark::DoNotOptimize(sector.data());
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * Ostrak::RawSector::size));
}
BENCHMARK(EccPOnly);

std::vector<std::uint8_t> form1Sector() {
    std::vector<std::uint8_t> sector(Ostrak::RawSector::size);
    fillUserData(sector, Ostrak::userDataSize);
    Ostrak::userDataToRaw(sector.data(), Ostrak::userDataSize, 1000, false);
    return sector;
}

void CheckGoodSector(benchmark::State& state) {
    const std::vector<std::uint8_t> sector = form1Sector();
    for (auto _ : state) benchmark::DoNotOptimize(Ostrak::checkSector(sector.data(), 1000));
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * Ostrak::RawSector::size));
}
BENCHMARK(CheckGoodSector);

// One wrong byte, at another place each time, decoded from the P and Q parity.
void RepairOneWrongByte(benchmark::State& state) {
    std::vector<std::uint8_t> sector = form1Sector();
    std::size_t at = Ostrak::RawSector::subheader;
    for (auto _ : state) {
        sector[at] ^= 0x5A;
        std::uint32_t corrected = 0;
        benchmark::DoNotOptimize(Ostrak::repairSector(sector.data(), corrected));
        at = at + 1 == Ostrak::RawSector::size ? Ostrak::RawSector::subheader : at + 1;
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * Ostrak::RawSector::size));
}
BENCHMARK(RepairOneWrongByte);

}  // namespace

BENCHMARK_MAIN();
