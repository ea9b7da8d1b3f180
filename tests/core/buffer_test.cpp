// SPDX-License-Identifier: MIT
#include "core/buffer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "core/crc_fold.h"

namespace Ostrak {
namespace {

Buffer bytesOf(std::vector<std::uint8_t> bytes) {
    return Buffer(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

std::vector<std::uint8_t> contentOf(const Buffer& buffer) {
    return {buffer.data(), buffer.data() + buffer.size()};
}

TEST(BufferTest, DefaultHasOneZeroByteReserved) {
    Buffer buffer;
    EXPECT_EQ(buffer.size(), 0u);
    EXPECT_EQ(buffer.capacity(), 1u);
    EXPECT_EQ(buffer.data()[0], 0);
}

TEST(BufferTest, TypedReadsNeedEveryByteInside) {
    const Buffer buffer = bytesOf({1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(buffer.getU32LE(4), 0x08070605u);
    EXPECT_EQ(buffer.getU32BE(4), 0x05060708u);
    EXPECT_EQ(buffer.getU32LE(5), 0u);  // size - 3
    EXPECT_EQ(buffer.getU16LE(6), 0x0807u);
    EXPECT_EQ(buffer.getU16BE(7), 0u);
    EXPECT_EQ(buffer.getU8(7), 8u);
    EXPECT_EQ(buffer.getU8(8), 0u);
    EXPECT_EQ(buffer.getU32LE(0xFFFFFFFEu), 0u);  // no wrap of pos + width
    EXPECT_EQ(buffer.getF32LE(6), 0.0f);
}

TEST(BufferTest, FloatsStoreTheirBitPatternInEitherOrder) {
    Buffer buffer;
    buffer.setF32BE(1.5f, 0);
    buffer.setF32LE(-2.25f, 4);
    EXPECT_EQ(contentOf(buffer), (std::vector<std::uint8_t>{0x3F, 0xC0, 0, 0, 0, 0, 0x10, 0xC0}));
    EXPECT_EQ(buffer.getF32BE(0), 1.5f);
    EXPECT_EQ(buffer.getF32LE(4), -2.25f);
}

TEST(BufferTest, TypedWritesInsideReturnTrueAndOutsideGrowExactly) {
    Buffer buffer = bytesOf(std::vector<std::uint8_t>(16, 0xAA));
    EXPECT_TRUE(buffer.setU32BE(0x12345678, 0));
    EXPECT_EQ(buffer.size(), 16u);
    EXPECT_FALSE(buffer.setU32BE(0x12345678, 16));
    EXPECT_EQ(buffer.size(), 20u);
    EXPECT_EQ(buffer.capacity(), 21u);
    EXPECT_EQ(buffer.getU32BE(16), 0x12345678u);
    EXPECT_FALSE(buffer.setU16LE(0xBBCC, 19));  // straddles the end: one byte more
    EXPECT_EQ(buffer.size(), 21u);
    EXPECT_EQ(buffer.getU16LE(19), 0xBBCCu);
    EXPECT_FALSE(buffer.setU8(7, 24));  // gap before pos is zero-filled
    EXPECT_EQ(contentOf(buffer).back(), 7);
    EXPECT_EQ(buffer.getU16LE(21), 0u);
}

TEST(BufferTest, InsertPastTheEndFillsTheGapWithZeros) {
    Buffer buffer = bytesOf({1, 2});
    const std::uint8_t extra[] = {9, 8};
    EXPECT_TRUE(buffer.insert(extra, 5, 2));
    EXPECT_EQ(contentOf(buffer), (std::vector<std::uint8_t>{1, 2, 0, 0, 0, 9, 8}));
    EXPECT_TRUE(buffer.insert(extra, 1, 1));
    EXPECT_EQ(contentOf(buffer), (std::vector<std::uint8_t>{1, 9, 2, 0, 0, 0, 9, 8}));
}

TEST(BufferTest, InsertAndOverwriteFromABufferShortenOrRefuse) {
    Buffer target = bytesOf({1, 2, 3});
    const Buffer source = bytesOf({7, 8, 9});
    EXPECT_FALSE(target.insert(source, 0, 5, 1));  // only two bytes available
    EXPECT_EQ(contentOf(target), (std::vector<std::uint8_t>{8, 9, 1, 2, 3}));
    EXPECT_FALSE(target.overwrite(source, 0, 1, 4));  // srcPos beyond the source
    EXPECT_EQ(contentOf(target), (std::vector<std::uint8_t>{8, 9, 1, 2, 3}));
    EXPECT_TRUE(target.overwrite(source, 1));  // length 0: whole source, fits
    EXPECT_EQ(contentOf(target), (std::vector<std::uint8_t>{8, 7, 8, 9, 3}));
    EXPECT_FALSE(target.overwrite(source, 4));  // grows
    EXPECT_EQ(contentOf(target), (std::vector<std::uint8_t>{8, 7, 8, 9, 7, 8, 9}));
}

// The bytes between the old end and a copy that starts past it read as zeros, even
// where the block still holds bytes from before the buffer was cut.
TEST(BufferTest, OverwritePastTheEndZeroFillsOnlyTheGap) {
    Buffer buffer = bytesOf({1, 2, 3, 4, 5, 6});
    buffer -= 4;
    const std::uint8_t extra[] = {9, 8};
    EXPECT_FALSE(buffer.overwrite(extra, 4, 2));
    EXPECT_EQ(contentOf(buffer), (std::vector<std::uint8_t>{1, 2, 0, 0, 9, 8}));
    EXPECT_FALSE(buffer.overwrite(extra, 5, 2));  // starts inside, runs past the end
    EXPECT_EQ(contentOf(buffer), (std::vector<std::uint8_t>{1, 2, 0, 0, 9, 9, 8}));
}

TEST(BufferTest, OverlappingMovesInsideOneBuffer) {
    Buffer buffer = bytesOf({1, 2, 3, 4, 5});
    EXPECT_FALSE(buffer.overwrite(buffer, 2, 5, 0));  // grows to 7
    EXPECT_EQ(contentOf(buffer), (std::vector<std::uint8_t>{1, 2, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(buffer.insert(buffer, 0, 2, 5));
    EXPECT_EQ(contentOf(buffer), (std::vector<std::uint8_t>{4, 5, 1, 2, 1, 2, 3, 4, 5}));
}

// A copy from the buffer's own bytes needs no direction from the caller: whichever
// side the destination lies on, and even when the growth moves the block, the bytes
// copied are the source as it was.
TEST(BufferTest, OverwriteFromItsOwnBytesCopiesTheSourceAsItWas) {
    struct Case {
        std::uint32_t pos, length, srcPos;
        std::vector<std::uint8_t> expected;
        bool fits;
    };
    const Case cases[] = {
        {1, 3, 0, {1, 1, 2, 3, 5}, true},               // towards the end
        {0, 3, 2, {3, 4, 5, 4, 5}, true},               // towards the start
        {2, 5, 0, {1, 2, 1, 2, 3, 4, 5}, false},        // towards the end, growing
        {4, 5, 0, {1, 2, 3, 4, 1, 2, 3, 4, 5}, false},  // growing past the block
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pos " << c.pos << " srcPos " << c.srcPos);
        Buffer fromBuffer = bytesOf({1, 2, 3, 4, 5});
        EXPECT_EQ(fromBuffer.overwrite(fromBuffer, c.pos, c.length, c.srcPos), c.fits);
        EXPECT_EQ(contentOf(fromBuffer), c.expected);
        Buffer fromBytes = bytesOf({1, 2, 3, 4, 5});
        EXPECT_EQ(fromBytes.overwrite(fromBytes.data(), c.pos, c.length, c.srcPos), c.fits);
        EXPECT_EQ(contentOf(fromBytes), c.expected);
    }
}

TEST(BufferTest, EraseCutsAtTheEndAndRefusesOutside) {
    Buffer buffer = bytesOf({1, 2, 3, 4, 5});
    EXPECT_FALSE(buffer.erase(5, 1));
    EXPECT_TRUE(buffer.erase(1, 1));
    EXPECT_EQ(contentOf(buffer), (std::vector<std::uint8_t>{1, 3, 4, 5}));
    EXPECT_TRUE(buffer.erase(2, 10));
    EXPECT_EQ(contentOf(buffer), (std::vector<std::uint8_t>{1, 3}));
}

TEST(BufferTest, ReplaceGrowsOrShrinksAndReportsTheDelta) {
    Buffer buffer = bytesOf({1, 2, 3, 4});
    const std::uint8_t longer[] = {7, 7, 7};
    std::int64_t delta = 99;
    EXPECT_TRUE(buffer.replace(1, 1, longer, 0, 3, delta));
    EXPECT_EQ(delta, 2);
    EXPECT_EQ(contentOf(buffer), (std::vector<std::uint8_t>{1, 7, 7, 7, 3, 4}));
    EXPECT_TRUE(buffer.replace(0, 4, longer, 0, 1, delta));
    EXPECT_EQ(delta, -3);
    EXPECT_EQ(contentOf(buffer), (std::vector<std::uint8_t>{7, 3, 4}));
    EXPECT_FALSE(buffer.replace(2, 2, longer, 0, 1, delta));
    EXPECT_EQ(delta, 0);
    EXPECT_EQ(buffer.size(), 3u);
}

TEST(BufferTest, WholeBufferOperators) {
    Buffer buffer = bytesOf({1, 2, 3, 4});
    buffer -= 10;
    EXPECT_EQ(buffer.size(), 0u);
    const Buffer a = bytesOf({1, 2});
    const Buffer b = bytesOf({3});
    EXPECT_EQ(contentOf(a + b), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(contentOf((a + b) - 2), (std::vector<std::uint8_t>{1}));
    EXPECT_TRUE(a == bytesOf({1, 2}));
    EXPECT_TRUE(a != bytesOf({1, 2, 0}));
}

TEST(BufferTest, PadToMultipleAddsZerosOnlyWhenNeeded) {
    Buffer buffer = bytesOf(std::vector<std::uint8_t>(4097, 0xFF));
    buffer.padToMultiple(2048);
    ASSERT_EQ(buffer.size(), 6144u);
    EXPECT_EQ(buffer.getU8(4096), 0xFF);
    for (std::uint32_t i = 4097; i < 6144; ++i) ASSERT_EQ(buffer.getU8(i), 0) << i;
    buffer.resize(4096);
    buffer.padToMultiple(2048);
    EXPECT_EQ(buffer.size(), 4096u);
    EXPECT_EQ(roundUp(4097, 2048), 6144u);
    EXPECT_EQ(roundUp(4096, 2048), 4096u);
}

TEST(BufferTest, ReadCStringStopsAtZeroOrLimit) {
    const Buffer buffer = bytesOf({'a', 'b', 'c', 0, 'd', 'e'});
    char out[8];
    buffer.readCString(out, 0, 0);
    EXPECT_STREQ(out, "abc");
    buffer.readCString(out, 1, 1);
    EXPECT_STREQ(out, "b");
    buffer.readCString(out, 4, 0);
    EXPECT_STREQ(out, "de");
    buffer.readCString(out, 9, 0);
    EXPECT_STREQ(out, "");
}

TEST(Crc32Test, CheckValueAndChainingOverEverySplit) {
    const char* digits = "123456789";
    EXPECT_EQ(Crc32(0, digits, 9), 0xCBF43926u);
    EXPECT_EQ(Crc32(0x1234, digits, 0), 0x1234u);
    for (std::size_t k = 0; k <= 9; ++k) {
        EXPECT_EQ(Crc32(Crc32(0, digits, k), digits + k, 9 - k), 0xCBF43926u) << k;
    }
}

// Long buffers are folded with carry-less products where the processor has them,
// from the value passed in: the four-lane folding, the 64-byte one and the byte-wise
// path must all give zlib's CRC at every length around the folding's steps (16, 64
// and 256 bytes), at every alignment, from any starting value, and on lengths of a
// few sectors.
TEST(Crc32Test, FoldedAndPlainMatchZlibOnRandomLengthsAndAlignments) {
    std::mt19937 random(30);
    std::vector<std::uint8_t> bytes(3 * 65536 + 64);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    std::uniform_int_distribution<std::size_t> longLength(300, 3 * 65536);
    for (const auto& [fold, wide] : {std::pair{true, true}, {true, false}, {false, false}}) {
        setCrcFold(fold);
        setCrcFoldWide(wide);
        SCOPED_TRACE(crcFoldWideInUse() ? "four lanes" : crcFoldInUse() ? "folded" : "plain");
        for (std::size_t i = 0; i < 900; ++i) {
            const std::size_t at = random() % 64;
            const std::size_t length = i < 600 ? i : longLength(random);
            const auto start = static_cast<std::uint32_t>(random());
            const std::uint8_t* data = bytes.data() + at;
            ASSERT_EQ(Crc32(start, data, length),
                      static_cast<std::uint32_t>(crc32(start, data, static_cast<uInt>(length))))
                << "length " << length << " at " << at;
        }
    }
    setCrcFold(true);
    setCrcFoldWide(true);
}

}  // namespace
}  // namespace Ostrak

namespace Ostrak {
namespace {

// A buffer cannot grow past its 32-bit size; asking for it ends the process with a
// clear report instead of a corrupted buffer.
TEST(BufferDeathTest, GrowthBeyondTheLimitEndsTheProcessWithAReport) {
    EXPECT_EXIT(
        {
            Buffer buffer;
            buffer.resize(0xFFFFFFFFu);
        },
        testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace Ostrak
