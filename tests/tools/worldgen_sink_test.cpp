// SPDX-License-Identifier: MIT
// Sinks: zero runs become holes in files yet read back as zeros up to the exact
// length, and the CRC sink agrees with the known CRC-32 check value.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/scratch.h"
#include "tools/worldgen/sink.h"

namespace Ostrak::Worldgen {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using WorldgenSink = Testing::ScratchTest;

TEST_F(WorldgenSink, ZeroRunsReadBackAsZerosUpToTheExactLength) {
    const fs::path path = fs::path(scratch()) / "sink.bin";
    // Leading, inner and trailing runs; the trailing one only fixes the length.
    const std::uint8_t a = 0xA5;
    const std::uint8_t b = 0x5A;
    FileSink sink(path.string());
    ASSERT_TRUE(sink.isOpen());
    sink.writeZeros(3);
    sink.write(&a, 1);
    sink.writeZeros(1 << 20);
    sink.write(&b, 1);
    sink.writeZeros(70000);
    ASSERT_TRUE(sink.finish());

    const auto bytes = readAll(path);
    ASSERT_EQ(bytes.size(), 3u + 1 + (1u << 20) + 1 + 70000);
    EXPECT_EQ(bytes[3], a);
    EXPECT_EQ(bytes[4 + (1 << 20)], b);
    std::size_t nonZero = 0;
    for (std::uint8_t byte : bytes) {
        nonZero += byte != 0;
    }
    EXPECT_EQ(nonZero, 2u);
}

TEST_F(WorldgenSink, AFileThatCannotBeCreatedReportsFailure) {
    FileSink sink((fs::path(scratch()) / "no_such_folder" / "x.bin").string());
    EXPECT_FALSE(sink.isOpen());
    const std::uint8_t byte = 1;
    sink.write(&byte, 1);
    EXPECT_FALSE(sink.finish());
}

TEST_F(WorldgenSink, CrcOfTheCheckString) {
    CrcSink crc;
    const char* check = "123456789";
    crc.write(reinterpret_cast<const std::uint8_t*>(check), 4);
    crc.write(reinterpret_cast<const std::uint8_t*>(check) + 4, 5);
    EXPECT_EQ(crc.crc(), 0xCBF43926u);
    CrcSink zeros;
    zeros.writeZeros(100000);
    CrcSink written;
    const std::vector<std::uint8_t> block(100000, 0);
    written.write(block.data(), block.size());
    EXPECT_EQ(zeros.crc(), written.crc());
}

}  // namespace
}  // namespace Ostrak::Worldgen
