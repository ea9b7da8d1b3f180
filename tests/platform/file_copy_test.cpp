// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file.h"
#include "tests/support/scratch.h"

namespace Ostrak::Platform {
namespace {

// A source of distinct bytes, long enough for ranges that cross several 64 KiB
// boundaries (the alignment of extent duplication on Windows) and the copy loop's
// 1 MiB buffer.
constexpr std::uint64_t kSourceSize = 1300000;

// Each byte comes from its position: the low 8 bits of at*131 + at/251, so at=1 gives 131 and
// at=251 gives (32881 + 1) & 0xFF = 114; the at/251 term shifts the pattern so it does not simply
// repeat every 256 bytes, and a byte landing at the wrong offset shows up as a mismatch.
std::uint8_t sourceByte(std::uint64_t at) {
    return static_cast<std::uint8_t>((at * 131 + at / 251) & 0xFF);
}

// One copy request: length bytes from offset from in the source to offset to in the target.
struct CopyCase {
    const char* name;
    std::uint64_t from;
    std::uint64_t to;
    std::uint64_t length;
};

// Each case runs with the system's copy and with the loop forced.
class PlatformCopyTest : public Testing::ScratchTest, public testing::WithParamInterface<bool> {
protected:
    // ScratchTest::SetUp must run first because scratch() names the folder the source and target
    // go in; the source is then filled with kSourceSize bytes of sourceByte.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ScratchTest::SetUp());
        forceCopyLoop(GetParam());
        source_ = scratch() + "\\source.bin";
        target_ = scratch() + "\\target.bin";
        std::vector<std::uint8_t> bytes(kSourceSize);
        for (std::uint64_t i = 0; i < kSourceSize; ++i) bytes[i] = sourceByte(i);
        File file;
        ASSERT_TRUE(file.open(source_.c_str(), OpenMode::Truncate, false));
        ASSERT_TRUE(file.write(bytes.data(), bytes.size()));
    }
    // The forced loop is a setting outside this fixture, so it is switched back off before the
    // scratch folder is torn down.
    void TearDown() override {
        forceCopyLoop(false);
        ScratchTest::TearDown();
    }
    // Returns the whole file, or an empty vector when it cannot be opened, sized or read, which is
    // indistinguishable from an empty file.
    std::vector<std::uint8_t> contentOf(const std::string& path) {
        File file;
        std::uint64_t size = 0;
        if (!file.open(path.c_str(), OpenMode::Read, false) || !file.size(size)) return {};
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
        if (size > 0 && !file.read(bytes.data(), bytes.size())) return {};
        return bytes;
    }

    std::string source_;
    std::string target_;
};

TEST_P(PlatformCopyTest, RangesLandAtTheirTargetPositionAroundKeptBytes) {
    const CopyCase cases[] = {
        {"whole file", 0, 0, kSourceSize},
        {"same alignment, unaligned ends", 1000, 1000, 300000},
        {"aligned positions, unaligned length", 65536, 131072, 200000},
        {"positions of different alignment", 2352, 4096, 1100000},
        {"short range inside one block", 70000, 10, 17},
        {"empty range", 500, 600, 0},
        {"range up to the source's end", kSourceSize - 140000, 65536 * 3, 140000},
    };
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The target holds 0xEE bytes before and after the range, which must stay.
        const std::uint64_t targetSize = c.to + c.length + 5000;
        // The target starts as all 0xEE and the expected content starts as a copy of it; for
        // "short range inside one block" (to=10, length=17) the target is 5027 bytes and only
        // positions 10..26 change.
        std::vector<std::uint8_t> expected(static_cast<std::size_t>(targetSize), 0xEE);
        {
            // Both files are closed when this block ends, before contentOf reopens the target,
            // because the files are opened exclusively and a second open would be refused while
            // they are held.
            File target;
            ASSERT_TRUE(target.open(target_.c_str(), OpenMode::Truncate, false));
            ASSERT_TRUE(target.write(expected.data(), expected.size()));
            File source;
            ASSERT_TRUE(source.open(source_.c_str(), OpenMode::Read, true));
            ASSERT_TRUE(source.copyRangeTo(c.from, target, c.to, c.length));
        }
        // The copied range is laid over the 0xEE bytes, so any byte written outside it also fails
        // the comparison.
        for (std::uint64_t i = 0; i < c.length; ++i) expected[c.to + i] = sourceByte(c.from + i);
        EXPECT_TRUE(contentOf(target_) == expected);
    }
}

// The target is empty, so copying to offset 65536 grows it to 135536 bytes and leaves the gap
// before the range zero-filled, as bytes[65535] checks.
TEST_P(PlatformCopyTest, CopiesBeyondTheTargetsEndAndWithinOneFile) {
    {
        File target;
        ASSERT_TRUE(target.open(target_.c_str(), OpenMode::Truncate, false));
        File source;
        ASSERT_TRUE(source.open(source_.c_str(), OpenMode::Read, false));
        // An empty target grows to take the range.
        ASSERT_TRUE(source.copyRangeTo(4096, target, 65536, 70000));
    }
    std::vector<std::uint8_t> bytes = contentOf(target_);
    ASSERT_EQ(bytes.size(), 65536u + 70000u);
    EXPECT_EQ(bytes[65535], 0);
    EXPECT_EQ(bytes[65536], sourceByte(4096));
    EXPECT_EQ(bytes.back(), sourceByte(4096 + 69999));

    // The first 100000 bytes of the source copied behind its end, in the same file.
    {
        File self;
        ASSERT_TRUE(self.open(source_.c_str(), OpenMode::WriteExisting, false));
        // One File is both source and target, opened with WriteExisting so that it can be written.
        ASSERT_TRUE(self.copyRangeTo(0, self, kSourceSize, 100000));
    }
    bytes = contentOf(source_);
    ASSERT_EQ(bytes.size(), kSourceSize + 100000);
    // Every 997th byte is checked.
    for (std::uint64_t i = 0; i < 100000; i += 997)
        EXPECT_EQ(bytes[kSourceSize + i], sourceByte(i));
}

TEST_P(PlatformCopyTest, FailsWhenTheSourceEndsOrAFileIsClosed) {
    File target;
    ASSERT_TRUE(target.open(target_.c_str(), OpenMode::Truncate, false));
    File source;
    ASSERT_TRUE(source.open(source_.c_str(), OpenMode::Read, false));
    // The first call asks for 2000 bytes where only 1000 remain, and the second starts 10 bytes
    // past the end; both must fail.
    EXPECT_FALSE(source.copyRangeTo(kSourceSize - 1000, target, 0, 2000));
    EXPECT_FALSE(source.copyRangeTo(kSourceSize + 10, target, 0, 1));
    // A default-constructed File is closed, and it is tried both as target and as source.
    File closed;
    EXPECT_FALSE(source.copyRangeTo(0, closed, 0, 10));
    EXPECT_FALSE(closed.copyRangeTo(0, target, 0, 10));
    // A target open for reading only takes no bytes.
    File readOnly;
    // The file is created, closed and reopened for reading only, so the copy below has no write
    // access to it.
    ASSERT_TRUE(readOnly.open((target_ + ".ro").c_str(), OpenMode::Truncate, false));
    readOnly.close();
    ASSERT_TRUE(readOnly.open((target_ + ".ro").c_str(), OpenMode::Read, false));
    EXPECT_FALSE(source.copyRangeTo(0, readOnly, 0, 100));
}

// Each test name gets the suffix SystemCopy or ForcedLoop from its bool parameter.
INSTANTIATE_TEST_SUITE_P(Copy, PlatformCopyTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("ForcedLoop")
                                               : std::string("SystemCopy");
                         });

}  // namespace
}  // namespace Ostrak::Platform
