// SPDX-License-Identifier: MIT
#include "core/byte_order.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace Ostrak {
namespace {

using Bytes8 = std::array<std::uint8_t, 8>;

// Each writer lays down known bytes (the rest of the field untouched) and the matching
// reader gives the value back.
TEST(ByteOrderTest, WritersLayDownTheirOrderAndReadersTakeItBack) {
    // Each of the four bytes differs, so any wrong order shows: little-endian puts 0x78 first,
    // big-endian puts 0x12 first.
    constexpr std::uint32_t value = 0x12345678;
    // The 16-bit readers are wrapped in lambdas so that every case fits one read signature
    // returning std::uint32_t.
    struct Case {
        const char* name;
        void (*write)(std::uint8_t*);
        Bytes8 expected;
        std::uint32_t (*read)(const std::uint8_t*);
        std::uint32_t readBack;
    };
    // The both16 and both32 cases expect a little-endian copy followed by a big-endian copy.
    // Reading the big-endian half at offset 2 or 4 checks that the second copy starts right where
    // the first one ends.
    const Case cases[] = {
        {"le16",
         [](std::uint8_t* p) { writeLe16(p, 0x5678); },
         {0x78, 0x56, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE},
         [](const std::uint8_t* p) -> std::uint32_t { return readLe16(p); },
         0x5678},
        {"be16",
         [](std::uint8_t* p) { writeBe16(p, 0x5678); },
         {0x56, 0x78, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE},
         [](const std::uint8_t* p) -> std::uint32_t { return readBe16(p); },
         0x5678},
        {"le32",
         [](std::uint8_t* p) { writeLe32(p, value); },
         {0x78, 0x56, 0x34, 0x12, 0xEE, 0xEE, 0xEE, 0xEE},
         readLe32,
         value},
        {"be32",
         [](std::uint8_t* p) { writeBe32(p, value); },
         {0x12, 0x34, 0x56, 0x78, 0xEE, 0xEE, 0xEE, 0xEE},
         readBe32,
         value},
        {"both16",
         [](std::uint8_t* p) { writeBoth16(p, 0x5678); },
         {0x78, 0x56, 0x56, 0x78, 0xEE, 0xEE, 0xEE, 0xEE},
         [](const std::uint8_t* p) -> std::uint32_t { return readBe16(p + 2); },
         0x5678},
        {"both32",
         [](std::uint8_t* p) { writeBoth32(p, value); },
         {0x78, 0x56, 0x34, 0x12, 0x12, 0x34, 0x56, 0x78},
         [](const std::uint8_t* p) { return readBe32(p + 4); },
         value},
    };
    for (const Case& c : cases) {
        // Names the case in any failure message, since all six cases share the same two
        // expectations.
        SCOPED_TRACE(c.name);
        Bytes8 bytes;
        // 0xEE marks untouched bytes, so a writer that spills past its field's width fails the
        // comparison with expected.
        bytes.fill(0xEE);
        c.write(bytes.data());
        EXPECT_EQ(bytes, c.expected);
        EXPECT_EQ(c.read(bytes.data()), c.readBack);
    }
}

// The top bit of each byte must not leak into the others by sign extension.
TEST(ByteOrderTest, HighBytesReadWithoutSignExtension) {
    // Every byte has its top bit set. A reader that widened through a signed char would OR in runs
    // of 0xFF; instead readLe32 gives 0x81<<24 | 0xFE<<16 | 0x80<<8 | 0xFF = 0x81FE80FF.
    const std::uint8_t ones[4] = {0xFF, 0x80, 0xFE, 0x81};
    EXPECT_EQ(readLe32(ones), 0x81FE80FFu);
    EXPECT_EQ(readBe32(ones), 0xFF80FE81u);
    EXPECT_EQ(readLe16(ones), 0x80FFu);
    EXPECT_EQ(readBe16(ones), 0xFF80u);
}

}  // namespace
}  // namespace Ostrak
