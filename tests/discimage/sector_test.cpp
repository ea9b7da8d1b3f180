// SPDX-License-Identifier: MIT
// The sector layer against hand-checked values and against sectors written by
// vcdimager (data/vcd_track1.bin: the first track of a small Video CD made with
// ffmpeg and vcdimager, holding the ISO volume and a 5000-byte file).
#include "discimage/sector.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "core/crc_fold.h"

namespace Ostrak {
namespace {

// Reads the whole fixture from the OSTRAK_DISCIMAGE_DATA folder; a missing file yields an empty
// vector, which the size assertion in expectVcdimagerSectors then reports.
std::vector<std::uint8_t> readFixture(const char* name) {
    std::ifstream in(std::string(OSTRAK_DISCIMAGE_DATA) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One LBA with the four header bytes it must produce, in stream order, and its MSF text.
struct HeaderCase {
    std::uint32_t lba;
    std::uint8_t bytes[4];
    const char* text;
};

TEST(DiscMsf, HeaderAndTextOfLba) {
    // The header cases add 150 before splitting into minutes, seconds and frames in BCD, with the
    // mode byte 2 last: 230860 + 150 = 231010 = 51 * 4500 + 20 * 75 + 10, hence 0x51 0x20 0x10,
    // and 4350 + 150 = 4500 is exactly one minute.
    const HeaderCase cases[] = {
        {0, {0x00, 0x02, 0x00, 0x02}, "00:02:00"},
        {16, {0x00, 0x02, 0x16, 0x02}, "00:02:16"},
        {4350, {0x01, 0x00, 0x00, 0x02}, "01:00:00"},
        {230860, {0x51, 0x20, 0x10, 0x02}, "51:20:10"},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.lba);
        EXPECT_EQ(lbaToHeader(c.lba), readLe32(c.bytes));
        EXPECT_EQ(headerToLba(lbaToHeader(c.lba), false), c.lba);
        // With the flag set, headerToLba leaves out the subtraction of 150, so the result is the
        // LBA plus 150.
        EXPECT_EQ(headerToLba(lbaToHeader(c.lba), true), c.lba + 150);
        char text[msfTextCapacity];
        EXPECT_EQ(lbaToMsfText(c.lba, text), 8u);
        EXPECT_STREQ(text, c.text);
        // Both branches give c.lba; for LBA 0 the text "00:02:00" maps to 0, which is also the
        // value invalid text returns.
        EXPECT_EQ(msfTextToLba(text, 8, false), c.lba == 0 ? 0 : c.lba);
    }
    char text[msfTextCapacity];
    // 4294967146 is 2^32 - 150, so adding the 150 wraps to zero and the text is "00:00:00".
    lbaToMsfText(4294967146u, text);
    EXPECT_STREQ(text, "00:00:00");
    // 449850 + 150 = 450000 frames, 100 minutes: the minutes field grows to three digits rather
    // than wrapping.
    lbaToMsfText(449850, text);
    EXPECT_STREQ(text, "100:00:00");
    // The inverse wrap: header 00:00:00 minus 150 wraps to 2^32 - 150.
    EXPECT_EQ(headerToLba(0x00000000, false), 4294967146u);
}

TEST(DiscMsf, TextToLba) {
    struct Case {
        const char* text;
        bool noOffset;
        std::uint32_t lba;
    };
    // "12:34:56" is 12 * 4500 + 34 * 75 + 56 = 56606 frames, less 150 without noOffset gives
    // 56456; every malformed text, whether a second of 60, a frame of 75, a one-digit field,
    // another separator, a non-digit or a trailing space, yields 0.
    const Case cases[] = {
        {"12:34:56", true, 56606}, {"12:34:56", false, 56456},
        {"00:02:00", false, 0},    {"12:60:00", false, 0},
        {"12:34:75", false, 0},    {"1:34:56", false, 0},
        {"12-34-56", false, 0},    {"12:34:5x", false, 0},
        {"12:34:56 ", false, 0},   {"99:59:74", true, 99 * 4500 + 59 * 75 + 74},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(msfTextToLba(c.text, std::strlen(c.text), c.noOffset), c.lba);
    }
}

TEST(DiscEdc, TableAndEmptyRange) {
    EXPECT_EQ(edcTableEntry(1), 0x90910101u);
    const std::uint8_t byte = 0x5A;
    // A first index past the last is an empty range, whose EDC is 0.
    EXPECT_EQ(computeEdc(&byte, 1, 0), 0u);
    // A one-byte range from a zero start is that byte's table entry.
    EXPECT_EQ(computeEdc(&byte, 0, 0), edcTableEntry(0x5A));
}

// The EDC of ranges long enough to fold is the same folded four lanes at a time, 64
// bytes at a time and byte-wise, at every length around the folding's steps, every
// alignment, and up to a whole sector.
TEST(DiscEdc, FoldedMatchesPlainOnRandomRangesAndAlignments) {
    // Fixed seed, so every run checks the same bytes; 64 spare bytes let a whole sector start at
    // any of 64 offsets.
    std::mt19937 random(30);
    std::vector<std::uint8_t> bytes(RawSector::size + 64);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    // The fold switches are process-wide, so each computation sets both before running.
    const auto edcBy = [&](bool fold, bool wide, std::uint32_t first, std::uint32_t last) {
        setCrcFold(fold);
        setCrcFoldWide(wide);
        return computeEdc(bytes.data(), first, last);
    };
    for (std::uint32_t i = 0; i < 900; ++i) {
        const std::uint32_t first = random() % 64;
        // The first 600 lengths run through 1 to 600 one by one, covering every step of the
        // folding; the last 300 are random up to a sector.
        const std::uint32_t length = i < 600 ? i + 1 : 1 + random() % RawSector::size;
        const std::uint32_t last = first + length - 1;
        const std::uint32_t plain = edcBy(false, false, first, last);
        ASSERT_EQ(edcBy(true, false, first, last), plain) << "bytes " << first << " to " << last;
        ASSERT_EQ(edcBy(true, true, first, last), plain) << "bytes " << first << " to " << last;
    }
    // Restores the fast paths for later tests, which share the global switches.
    setCrcFold(true);
    setCrcFoldWide(true);
}

// Sync present, mode byte 2 and the form-2 bit of the submode clear; the track's other sectors are
// skipped.
bool isForm1(const std::uint8_t* sector) {
    return hasSync(sector) && sector[15] == 2 &&
           (sector[RawSector::subheader + 2] & Submode::form2) == 0;
}

void expectVcdimagerSectors() {
    const std::vector<std::uint8_t> track = readFixture("vcd_track1.bin");
    // 300 raw sectors; a short or missing fixture stops the check here.
    ASSERT_EQ(track.size(), 300 * RawSector::size);
    int checked = 0;
    int rebuilt = 0;
    for (std::size_t i = 0; i < track.size() / RawSector::size; ++i) {
        const std::uint8_t* original = track.data() + i * RawSector::size;
        if (!isForm1(original)) {
            continue;
        }
        SCOPED_TRACE(i);
        std::vector<std::uint8_t> sector(original, original + RawSector::size);
        EXPECT_EQ(computeEdc(sector.data(), RawSector::edcFirst, RawSector::edcLast),
                  readLe32(original + RawSector::edc));
        // The header is zeroed before rebuilding the ECC, since Mode 2 form 1 ECC is computed over
        // a zero header; the 0xA5 fill makes sure every ECC byte compared is freshly written.
        std::memset(sector.data() + RawSector::header, 0, 4);
        std::memset(sector.data() + RawSector::eccP, 0xA5, RawSector::size - RawSector::eccP);
        computeEccP(sector.data() + RawSector::header);
        computeEccQ(sector.data() + RawSector::header);
        EXPECT_EQ(0, std::memcmp(sector.data() + RawSector::eccP, original + RawSector::eccP,
                                 RawSector::size - RawSector::eccP));
        ++checked;

        const std::uint8_t* sub = original + RawSector::subheader;
        // Only sectors whose subheader is one of the two forms userDataToRaw writes, the same in
        // both copies, can be rebuilt from their user data alone.
        const bool plain = readLe32(sub) == 0x00080000 || readLe32(sub) == 0x00890000;
        if (plain && readLe32(sub) == readLe32(sub + 4)) {
            std::vector<std::uint8_t> data(RawSector::size);
            // The buffer is a whole sector long because userDataToRaw expands the user data in
            // place.
            std::memcpy(data.data(), original + RawSector::userData, userDataSize);
            const bool endMark = sub[2] == Submode::lastOfFile;
            EXPECT_EQ(
                userDataToRaw(data.data(), userDataSize, static_cast<std::uint32_t>(i), endMark),
                RawSector::size);
            EXPECT_EQ(0, std::memcmp(data.data(), original, RawSector::size));
            ++rebuilt;
        }
    }
    // The track holds both kinds of sectors; a fixture without them proves nothing.
    EXPECT_GT(checked, 250);
    EXPECT_GT(rebuilt, 250);
}

// Both the paths chosen for the processor (folded EDC, wide ECC) and the plain ones.
TEST(DiscForm1, EdcAndEccMatchVcdimagerSectors) {
    // Each pass runs the whole fixture check with both switches set the same way.
    for (const bool fast : {true, false}) {
        SCOPED_TRACE(fast ? "the processor's paths" : "the plain paths");
        setCrcFold(fast);
        setEccWide(fast);
        expectVcdimagerSectors();
    }
    // Leaves the fast paths on, as the other tests expect.
    setCrcFold(true);
    setEccWide(true);
}

// Deterministic user data for n sectors.
std::vector<std::uint8_t> userData(std::size_t bytes, std::size_t room) {
    // Room for the raw sectors the data expands into; bytes past the given count stay zero.
    std::vector<std::uint8_t> data(room);
    std::uint32_t x = 12345;
    for (std::size_t i = 0; i < bytes; ++i) {
        // A linear congruential step; bits 16 to 23 of each state become the byte.
        x = x * 1103515245 + 12345;
        data[i] = static_cast<std::uint8_t>(x >> 16);
    }
    return data;
}

TEST(DiscForm1, EndMarkOnlyOnLastSector) {
    for (std::size_t count : {1u, 2u}) {
        auto data = userData(count * userDataSize, count * RawSector::size);
        ASSERT_EQ(userDataToRaw(data.data(), count * userDataSize, 7, true),
                  count * RawSector::size);
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* sector = data.data() + i * RawSector::size;
            // Only the last sector carries the end mark, in both subheader copies at bytes 18 and
            // 22.
            const std::uint8_t expected = i + 1 == count ? 0x89 : 0x08;
            EXPECT_EQ(sector[18], expected);
            EXPECT_EQ(sector[22], expected);
            // Headers count up from the starting LBA 7.
            EXPECT_EQ(readLe32(sector + RawSector::header), lbaToHeader(7 + i));
        }
    }
}

TEST(DiscForm1, RoundTripDropsPartialSector) {
    const auto original = userData(3000, 2 * RawSector::size);
    auto data = original;
    // 3000 bytes hold one whole sector of user data; the partial rest is dropped and one raw
    // sector returned.
    EXPECT_EQ(userDataToRaw(data.data(), 3000, 0, false), RawSector::size);
    EXPECT_EQ(rawToUserData(data.data(), RawSector::size), userDataSize);
    EXPECT_EQ(0, std::memcmp(data.data(), original.data(), userDataSize));

    auto three = userData(3 * userDataSize, 3 * RawSector::size);
    const auto copy = three;
    userDataToRaw(three.data(), 3 * userDataSize, 100, true);
    // The 100 trailing bytes are not a whole sector and are ignored.
    EXPECT_EQ(rawToUserData(three.data(), 3 * RawSector::size + 100), 3 * userDataSize);
    EXPECT_EQ(0, std::memcmp(three.data(), copy.data(), 3 * userDataSize));
    // Less than one raw sector gives no user data.
    EXPECT_EQ(rawToUserData(three.data(), RawSector::size - 1), 0u);
}

TEST(DiscForm1, RenumberedSectorEqualsSectorBuiltThere) {
    auto moved = userData(userDataSize, RawSector::size);
    auto direct = moved;
    userDataToRaw(moved.data(), userDataSize, 20, false);
    userDataToRaw(direct.data(), userDataSize, 123456, false);
    // Renumbering must leave every byte as if the sector had been built at the new address, not
    // only the header.
    EXPECT_EQ(renumberSectors(moved.data(), RawSector::size, 123456), 1u);
    EXPECT_EQ(moved, direct);
}

TEST(DiscRenumber, StopsAtFirstSectorWithoutSync) {
    std::vector<std::uint8_t> data(4 * RawSector::size);
    for (std::size_t k = 0; k < 4; ++k) {
        writeSyncHeader(data.data() + k * RawSector::size, 0);
    }
    // Byte 5 lies in the sync pattern of the third sector.
    data[2 * RawSector::size + 5] = 0;  // third sector loses its sync
    EXPECT_EQ(renumberSectors(data.data(), data.size(), 50), 2u);
    EXPECT_EQ(readLe32(data.data() + RawSector::header), lbaToHeader(50));
    EXPECT_EQ(readLe32(data.data() + RawSector::size + RawSector::header), lbaToHeader(51));
    // The fourth sector, though its sync is intact, keeps LBA 0: renumbering stops rather than
    // skips.
    EXPECT_EQ(readLe32(data.data() + 3 * RawSector::size + RawSector::header), lbaToHeader(0));
}

TEST(DiscRenumber, WriteSyncHeadersBounds) {
    struct Case {
        std::size_t size;
        std::size_t offset;
        std::uint32_t count;
        std::size_t stamped;
    };
    // With count 0 only whole sectors are stamped, so from offset 100 the third piece is left
    // alone; with an explicit count a trailing piece is stamped once it holds the 16 bytes of sync
    // and header.
    const Case cases[] = {
        {3 * RawSector::size, 0, 0, 3},  // count 0: every whole sector
        {3 * RawSector::size, 0, 2, 2},
        {2 * RawSector::size + 16, 0, 5, 3},  // third sector has its 16 bytes
        {2 * RawSector::size + 15, 0, 5, 2},  // but not here
        {3 * RawSector::size, 100, 0, 2},
        {10, 0, 0, 0},
        {10, 20, 3, 0},  // offset past the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::vector<std::uint8_t> data(c.size);
        writeSyncHeaders(data.data(), data.size(), c.offset, 9, c.count);
        std::size_t stamped = 0;
        // Walks every sector start from the offset that has 16 bytes, counting stamps that carry
        // the next LBA from 9.
        for (std::size_t at = c.offset; at + 16 <= c.size; at += RawSector::size) {
            if (hasSync(data.data() + at) &&
                readLe32(data.data() + at + RawSector::header) == lbaToHeader(9 + stamped)) {
                ++stamped;
            }
        }
        EXPECT_EQ(stamped, c.stamped);
    }
}

}  // namespace
}  // namespace Ostrak
