// SPDX-License-Identifier: MIT
#include "core/read_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "core/buffer.h"
#include "core/file.h"
#include "tests/support/scratch_folder.h"

namespace Ostrak {
namespace {

using ReadAheadTest = Testing::ScratchFolderTest;

constexpr std::uint32_t kBlock = ReadAhead::kBlockSize;

std::vector<std::uint8_t> pattern(std::uint32_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::uint32_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 4099);
    return bytes;
}

// Every block the reader gives, joined, and the count of blocks.
std::vector<std::uint8_t> drain(ReadAhead& reader, int& blocks) {
    std::vector<std::uint8_t> joined;
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    blocks = 0;
    while (reader.next(data, size)) {
        joined.insert(joined.end(), data, data + size);
        ++blocks;
    }
    return joined;
}

TEST_F(ReadAheadTest, GivesTheRangeInOrderInWholeBlocks) {
    // More blocks than the reader holds at once, so that it waits for the caller.
    const std::uint32_t fileSize = kBlock * (ReadAhead::kBlocks + 3) + 1234;
    const std::vector<std::uint8_t> bytes = pattern(fileSize);
    writeFile("disc.bin", bytes);
    struct Case {
        std::uint64_t offset;
        std::uint64_t length;
        int blocks;
    } cases[] = {
        {0, fileSize, static_cast<int>(ReadAhead::kBlocks) + 4},
        {5, kBlock, 1},
        {kBlock - 3, 2 * kBlock, 2},
        {100, 10, 1},
        {fileSize, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        ReadAhead reader(Dir("disc.bin"), c.offset, c.length);
        int blocks = 0;
        const std::vector<std::uint8_t> joined = drain(reader, blocks);
        EXPECT_FALSE(reader.failed());
        EXPECT_EQ(blocks, c.blocks);
        EXPECT_TRUE(joined ==
                    std::vector<std::uint8_t>(
                        bytes.begin() + static_cast<std::ptrdiff_t>(c.offset),
                        bytes.begin() + static_cast<std::ptrdiff_t>(c.offset + c.length)));
    }
}

TEST_F(ReadAheadTest, FailsAfterTheWholeBlocksBeforeAShortEnd) {
    writeFile("short.bin", pattern(3 * kBlock + 10));
    ReadAhead reader(Dir("short.bin"), 0, 5 * kBlock);
    int blocks = 0;
    EXPECT_EQ(drain(reader, blocks).size(), 3u * kBlock);
    EXPECT_EQ(blocks, 3);
    EXPECT_TRUE(reader.failed());

    ReadAhead missing(Dir("missing.bin"), 0, 10);
    EXPECT_EQ(drain(missing, blocks).size(), 0u);
    EXPECT_TRUE(missing.failed());
}

TEST_F(ReadAheadTest, SumsEachBlockOnEitherThread) {
    // A range of more blocks than the ring holds; a caller that takes its time lets
    // the reader fill the ring and sum blocks, a quick one sums them itself.
    const std::uint32_t fileSize = kBlock * (ReadAhead::kBlocks + 3) + 1234;
    const std::vector<std::uint8_t> bytes = pattern(fileSize);
    writeFile("disc.bin", bytes);
    for (const bool slow : {false, true}) {
        SCOPED_TRACE(slow ? "slow caller" : "quick caller");
        ReadAhead reader(Dir("disc.bin"), 7, fileSize - 7, ReadAhead::Sums::Crc32);
        const std::uint8_t* data = nullptr;
        std::uint32_t size = 0;
        std::uint32_t crc = 0;
        std::uint32_t joined = 0;
        std::uint64_t at = 7;
        while (reader.next(data, size, crc)) {
            if (slow) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_EQ(crc, Crc32(0, bytes.data() + at, size));
            EXPECT_EQ(0, std::memcmp(data, bytes.data() + at, size));
            joined = Crc32Combine(joined, crc, size);
            at += size;
        }
        EXPECT_FALSE(reader.failed());
        EXPECT_EQ(at, fileSize);
        EXPECT_EQ(joined, Crc32(0, bytes.data() + 7, fileSize - 7));
    }

    // A file that ends early: the whole blocks before its end, summed, then failure.
    ReadAhead reader(Dir("disc.bin"), 0, fileSize + kBlock, ReadAhead::Sums::Crc32);
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    std::uint32_t crc = 0;
    std::uint64_t at = 0;
    while (reader.next(data, size, crc)) {
        EXPECT_EQ(crc, Crc32(0, bytes.data() + at, size));
        at += size;
    }
    EXPECT_TRUE(reader.failed());
    EXPECT_EQ(at, std::uint64_t{kBlock} * (ReadAhead::kBlocks + 3));
}

TEST_F(ReadAheadTest, WorksOnBlocksOfTheGivenSizeAndKeepsEachResultInItsSlot) {
    // Blocks of an odd size, more than the ring holds; each block's result, kept by
    // slot, must be the one of the block the caller is given in that slot.
    constexpr std::uint32_t blockSize = 7000;
    const std::uint32_t fileSize = blockSize * (ReadAhead::kBlocks * 2 + 1) + 99;
    const std::vector<std::uint8_t> bytes = pattern(fileSize);
    writeFile("disc.bin", bytes);
    struct Result {
        std::uint64_t at = 0;
        std::uint32_t crc = 0;
    };
    std::vector<Result> results(ReadAhead::kBlocks);
    ReadAhead reader(Dir("disc.bin"), 3, fileSize - 3, blockSize,
                     [&results](std::uint32_t slot, std::uint64_t at, const std::uint8_t* data,
                                std::uint32_t size) {
                         results[slot] = {at, Crc32(0, data, size)};
                     });
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    std::uint32_t slot = 0;
    std::uint64_t at = 0;
    while (reader.nextInSlot(data, size, slot)) {
        ASSERT_LT(slot, ReadAhead::kBlocks);
        EXPECT_EQ(size, std::min<std::uint64_t>(blockSize, fileSize - 3 - at));
        EXPECT_EQ(results[slot].at, at);
        EXPECT_EQ(results[slot].crc, Crc32(0, bytes.data() + 3 + at, size));
        at += size;
    }
    EXPECT_FALSE(reader.failed());
    EXPECT_EQ(at, fileSize - 3);
}

TEST_F(ReadAheadTest, StopsWhenLeftBeforeTheEnd) {
    writeFile("disc.bin", pattern(kBlock * (ReadAhead::kBlocks + 2)));
    // The destructor must stop a reader that waits for a free block, or that sums
    // the blocks it has read while it waits.
    for (const ReadAhead::Sums sums : {ReadAhead::Sums::None, ReadAhead::Sums::Crc32}) {
        ReadAhead reader(Dir("disc.bin"), 0, kBlock * (ReadAhead::kBlocks + 2), sums);
        const std::uint8_t* data = nullptr;
        std::uint32_t size = 0;
        ASSERT_TRUE(reader.next(data, size));
    }
}

}  // namespace
}  // namespace Ostrak
