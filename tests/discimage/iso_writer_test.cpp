// SPDX-License-Identifier: MIT
#include "discimage/iso_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/byte_order.h"
#include "discimage/iso_layout.h"

namespace Ostrak::IsoWriter {
namespace {

TEST(IsoWriterTest, IdentifiersSortByPaddedNameThenExtensionThenHigherVersion) {
    struct Case {
        const char* first;
        const char* second;
    };
    // A blank pads the shorter part, so it sorts before any character above it, '!'
    // and '-' included, which a plain comparison would put before '.' or ';'.
    const Case ordered[] = {
        {"A.BIN;1", "A1.BIN;1"},
        {"AB;1", "AB!;1"},
        {"A.B;1", "A.B-;1"},
        {"A.BIN;1", "B.BIN;1"},
        {"README.TXT;2", "README.TXT;1"},
        {"X.Y;10", "X.Y;9"},
        {"DATA", "DATA.BIN;1"},
    };
    for (const Case& c : ordered) {
        SCOPED_TRACE(std::string(c.first) + " < " + c.second);
        EXPECT_TRUE(identifierLess(c.first, c.second));
        EXPECT_FALSE(identifierLess(c.second, c.first));
    }
    EXPECT_FALSE(identifierLess("SAME.BIN;1", "SAME.BIN;1"));
}

TEST(IsoWriterTest, RecordLengthPadsEvenIdentifiersAndEndsWithSystemUse) {
    const auto xa = xaSystemUse(XaAttribute::permissions | XaAttribute::form1, 7);
    const std::vector<std::uint8_t> odd =
        directoryRecord({"A.BIN;1", 20, 5000, false, RecordDate{99, 9, 9, 12, 0, 0, 36}, xa});
    ASSERT_EQ(odd.size(), 33u + 7 + 14);
    EXPECT_EQ(odd[DirRecord::length], odd.size());
    EXPECT_EQ(readLe32(&odd[DirRecord::extent]), 20u);
    EXPECT_EQ(readBe32(&odd[DirRecord::extentBE]), 20u);
    EXPECT_EQ(readBe32(&odd[DirRecord::dataLengthBE]), 5000u);
    EXPECT_EQ(odd[33 + 7 + XaRecord::signature], 'X');
    EXPECT_EQ(odd[33 + 7 + XaRecord::fileNumber], 7);

    const std::vector<std::uint8_t> even = directoryRecord({"AB.BIN;1", 0, 0, false, {}, {}});
    EXPECT_EQ(even.size(), 33u + 8 + 1);
}

TEST(IsoWriterTest, DirectoryAreaNeverLetsARecordCrossABlockEnd) {
    DirectoryArea area;
    const std::vector<std::uint8_t> record(250, 0xAB);
    std::size_t last = 0;
    for (int i = 0; i < 9; ++i) last = area.add(record);
    EXPECT_EQ(last, blockSize);  // eight fit in the first 2048 bytes, the ninth moves on
    EXPECT_EQ(area.blocks(), 2u);
    const std::vector<std::uint8_t> bytes = area.bytes();
    ASSERT_EQ(bytes.size(), 2u * blockSize);
    EXPECT_EQ(bytes[8 * 250], 0);  // the first block's tail stays zero
    EXPECT_EQ(bytes[blockSize], 0xAB);
}

}  // namespace
}  // namespace Ostrak::IsoWriter
