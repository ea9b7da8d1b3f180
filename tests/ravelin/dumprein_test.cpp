// SPDX-License-Identifier: MIT
#include "native/ravelin/dumprein.h"

#include <gtest/gtest.h>

#include <cstring>

#include "discimage/sector.h"
#include "scratch.h"

namespace Ostrak::Ravelin {
namespace {

using namespace Testing;

constexpr std::size_t kSector = RawSector::size;

// Raw sectors with sync and address, user data filled with the sector number.
Bytes imageOf(std::uint32_t sectors) {
    // Each sector gets its own address and user data equal to the low byte of its number, so a
    // sector taken from the wrong place shows up.
    Bytes image(sectors * kSector);
    for (std::uint32_t s = 0; s < sectors; ++s) {
        std::uint8_t* sector = image.data() + s * kSector;
        writeSyncHeader(sector, s);
        std::memset(sector + RawSector::userData, static_cast<int>(s), userDataSize);
    }
    return image;
}

// Writes one little-endian word into a sector's user data, word 0 being its first four bytes.
void putWord(Bytes& image, std::uint32_t sector, std::size_t word, std::uint32_t value) {
    std::uint8_t* at = image.data() + sector * kSector + RawSector::userData + 4 * word;
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

Bytes userDataOf(const Bytes& image, std::uint32_t sector) {
    auto begin = image.begin() + sector * kSector + RawSector::userData;
    return Bytes(begin, begin + userDataSize);
}

TEST(SectorCompletion, MatchesTheSectorLayer) {
    // For each address and submode the reference comes from buildForm1Sector, and completeSector
    // must produce the same bytes from the header, the subheader and the user data alone.
    for (std::uint32_t lba : {0u, 16u, 4350u, 200000u}) {
        for (std::uint8_t submode : {Submode::data, Submode::lastOfFile}) {
            Bytes expected(kSector);
            for (std::size_t i = 0; i < userDataSize; ++i) {
                expected[RawSector::userData + i] = static_cast<std::uint8_t>(i * 13 + lba);
            }
            Bytes sector = expected;
            buildForm1Sector(expected.data(), lba, submode == Submode::lastOfFile);
            // Stale EDC and ECC, the right address and subheader.
            writeSyncHeader(sector.data(), lba);
            // Everything from the EDC on is overwritten with 0x5A, so the check fails unless
            // completeSector recomputes it.
            std::memset(sector.data() + RawSector::edc, 0x5A, kSector - RawSector::edc);
            for (std::size_t k : {RawSector::subheader, RawSector::subheaderCopy})
                sector[k + 2] = submode;
            completeSector(sector.data());
            EXPECT_EQ(expected, sector) << lba;
        }
    }
}

class DumpRein : public ScratchTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ScratchTest::SetUp());
        folder = scratch();
        imagePath = folder + "\\disc.img";
        work = folder + "\\work";
    }
    void TearDown() override {
        // Closing also runs after a failed test so nothing stays open; its result is ignored.
        static_cast<void>(dumpReinClose(state, work));
        ScratchTest::TearDown();
    }

    std::string folder, imagePath, work;
    DumpReinState state;
};

TEST_F(DumpRein, ImageWithoutTableSectorIsRefused) {
    // An image of 24 sectors ends before sector 24, where the table begins in the tests below.
    ASSERT_TRUE(writeFile(imagePath, imageOf(24)));
    EXPECT_EQ(ImageNotOpened, dumpReinInit(state, imagePath, work));
    // After a refused init, a dump is refused too.
    EXPECT_EQ(ImageNotOpened, dumpReinDump(state, 0, work));
    EXPECT_EQ(ImageNotOpened, dumpReinInit(state, folder + "\\missing.img", work));
}

TEST_F(DumpRein, TableEndingWithTheImageIsWrittenBackWordForWord) {
    // Six table sectors of which entry 0 holds 600 continuation words (more than an
    // 8-bit count) before its final word; the image ends before 6,000 entries.
    Bytes image = imageOf(30);
    // Words 0 to 599 of entry 0 carry 0x800000 on top of 27, so they continue the entry; word 600,
    // in sector 25 at index 88, ends it with 5 in the top byte.
    for (std::size_t w = 0; w < 600; ++w) putWord(image, 24 + w / 512, w % 512, 0x800000 | 27);
    putWord(image, 25, 600 - 512, 27 | 5u << 24);
    // Each later word is an entry of its own.
    for (std::size_t w = 601; w < 6 * 512; ++w) putWord(image, 24 + w / 512, w % 512, 29);
    ASSERT_TRUE(writeFile(imagePath, image));

    ASSERT_EQ(Success, dumpReinInit(state, imagePath, work));
    // Entry 0 plus one entry for each of words 601 to 3071: 1 + 2471 = 2472.
    EXPECT_EQ(2 * 512 - 601 + 4 * 512 + 1, static_cast<int>(state.table.count()));
    EXPECT_EQ(601u, state.table.entry(0).words);
    ASSERT_EQ(Success, dumpReinClose(state, work));

    Bytes closed = readFile(imagePath);
    // Closing writes the six table sectors back; the size and every user data byte stay as they
    // were.
    ASSERT_EQ(image.size(), closed.size());
    for (std::uint32_t s = 24; s < 30; ++s)
        EXPECT_EQ(userDataOf(image, s), userDataOf(closed, s)) << s;
}

TEST_F(DumpRein, ReinsertionNeverGrowsTheImage) {
    // Entry 0 starts at the last sector and entry 1 before it: the room is unlimited
    // by the table, but not beyond the image.
    Bytes image = imageOf(40);
    // Entry 0 starts at sector 39 and entry 1 at sector 30.
    putWord(image, 24, 0, 39);
    putWord(image, 24, 1, 30);
    ASSERT_TRUE(writeFile(imagePath, image));
    ASSERT_EQ(Success, dumpReinInit(state, imagePath, work));

    // A run without a last-sector mark ends with the image.
    EXPECT_EQ(Success, dumpReinDump(state, 1, work));
    // Entry 1 runs from sector 30 to the image's last sector, 39: ten sectors.
    EXPECT_EQ(10 * userDataSize, readFile(work + "\\0001").size());
    ASSERT_TRUE(Platform::removeFile((work + "\\0001").c_str()));

    // Entry 0 has only sector 39 before the image ends, so 2049 bytes are too many and 2048 fit
    // exactly.
    ASSERT_TRUE(writeFile(work + "\\0000", Bytes(2049, 1)));
    EXPECT_EQ(TooLarge, dumpReinRein(state, 0, work));
    ASSERT_TRUE(writeFile(work + "\\0000", Bytes(2048, 1)));
    EXPECT_EQ(Success, dumpReinRein(state, 0, work));
    EXPECT_EQ(Success, dumpReinClose(state, work));
    EXPECT_EQ(image.size(), readFile(imagePath).size());
}

}  // namespace
}  // namespace Ostrak::Ravelin
