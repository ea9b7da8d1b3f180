// SPDX-License-Identifier: MIT
// The sector-range copier in memory: each form's bytes at the targets, the same
// forward and backward, headers only where a target lands elsewhere, and the check
// that sees each piece before anything is written from it.
#include "discimage/sector_copy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/byte_order.h"
#include "discimage/edc.h"
#include "discimage/image_sink.h"
#include "discimage/image_source.h"
#include "discimage/msf.h"
#include "discimage/sector.h"

namespace Ostrak {
namespace {

constexpr std::uint32_t sectorSize = RawSector::size;

// count Form 1 sectors numbered from first, each user data byte its sector's index.
std::vector<std::uint8_t> rawSectors(std::uint32_t count, std::uint32_t first) {
    std::vector<std::uint8_t> bytes(std::size_t{count} * sectorSize);
    for (std::uint32_t k = 0; k < count; ++k) {
        std::uint8_t* sector = bytes.data() + std::size_t{k} * sectorSize;
        std::memset(sector + RawSector::userData, static_cast<int>(k + 1), userDataSize);
        buildForm1Sector(sector, first + k, k + 1 == count);
    }
    return bytes;
}

std::uint32_t headerLba(const std::vector<std::uint8_t>& image, std::uint64_t offset) {
    return headerToLba(readLe32(image.data() + offset + RawSector::header), false);
}

// Each form, forward and backward, in pieces that do not divide the range: the
// targets get the same bytes either way, numbered for where they land.
TEST(SectorCopyTest, FormsForwardAndBackwardGiveTheSameSectorsAtEachTarget) {
    const std::vector<std::uint8_t> raw = rawSectors(7, 100);
    std::vector<std::uint8_t> user(7 * userDataSize - 300);
    for (std::size_t i = 0; i < user.size(); ++i) user[i] = static_cast<std::uint8_t>(i / 7);
    struct Case {
        const char* name;
        CopyForm form;
        bool fromUser;
        std::int64_t sourceSector;
        std::uint32_t secondDest;  // sector of the second target
    };
    const Case cases[] = {
        {"as they are", CopyForm::AsTheyAre, false, -1, 300},
        {"all headers", CopyForm::AllHeaders, false, -1, 300},
        {"stamped, first target keeps its numbers", CopyForm::Stamped, false, 100, 300},
        {"stamped, both targets at one place", CopyForm::Stamped, false, 100, 100},
        {"user data", CopyForm::UserData, true, -1, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t>& bytes = c.fromUser ? user : raw;
        const MemoryImage source(Dir("source"), bytes.data(), bytes.size());
        std::vector<std::uint8_t> results[2][2];
        for (const bool backward : {false, true}) {
            MemorySink first(Dir("first"));
            MemorySink second(Dir("second"));
            const SectorTarget targets[] = {{&first, 100 * sectorSize},
                                            {&second, std::uint64_t{c.secondDest} * sectorSize}};
            SectorCopy how;
            how.form = c.form;
            how.unit = c.fromUser ? static_cast<std::uint32_t>(userDataSize) : sectorSize;
            how.piece = 3 * how.unit;
            how.backward = backward;
            how.sourceSector = c.sourceSector;
            Buffer work;
            ASSERT_TRUE(copySectors(source, 0, bytes.size(), targets, how, work).ok());
            results[backward][0] = first.bytes();
            results[backward][1] = second.bytes();
        }
        EXPECT_EQ(results[0][0], results[1][0]);
        EXPECT_EQ(results[0][1], results[1][1]);
        for (int t = 0; t < 2; ++t) {
            const std::uint32_t dest = t == 0 ? 100 : c.secondDest;
            const std::vector<std::uint8_t>& out = results[0][t];
            ASSERT_EQ(out.size(), (std::size_t{dest} + 7) * sectorSize);
            for (std::uint32_t k = 0; k < 7; ++k) {
                const std::uint64_t at = (std::uint64_t{dest} + k) * sectorSize;
                // As they are, sectors keep the numbers they were made with.
                const std::uint32_t expected = c.form == CopyForm::AsTheyAre ? 100 + k : dest + k;
                EXPECT_EQ(headerLba(out, at), expected) << "target " << t << " sector " << k;
                EXPECT_EQ(computeEdc(out.data() + at, RawSector::edcFirst, RawSector::edcLast),
                          readLe32(out.data() + at + RawSector::edc));
            }
        }
    }
}

// A check sees every piece before it is written and may mend it; a refusal stops
// the copy as a failed read with nothing of that piece written, and the sink's own
// copy is not taken while a check must see the bytes.
TEST(SectorCopyTest, CheckSeesEachPieceFirstAndStopsTheCopy) {
    const std::vector<std::uint8_t> raw = rawSectors(6, 0);
    const MemoryImage source(Dir("source"), raw.data(), raw.size());
    for (const bool refuse : {false, true}) {
        SCOPED_TRACE(refuse ? "refused" : "mended");
        MemorySink sink(Dir("out"));
        const SectorTarget target{&sink, 0};
        SectorCopy how;
        how.unit = sectorSize;
        how.piece = 2 * sectorSize;
        how.sinkCopy = true;
        std::vector<std::uint64_t> seen;
        how.check = [&](Buffer& bytes, std::uint64_t at) {
            seen.push_back(at);
            if (at != 2 * sectorSize) return true;
            if (refuse) return false;
            bytes.data()[RawSector::userData] = 0xEE;  // a mend the target must receive
            return true;
        };
        Buffer work;
        const SectorCopyResult result = copySectors(source, 0, raw.size(), {&target, 1}, how, work);
        if (refuse) {
            EXPECT_EQ(result.outcome, SectorCopyResult::Outcome::ReadFailed);
            EXPECT_EQ(seen, (std::vector<std::uint64_t>{0, 2 * sectorSize}));
            EXPECT_EQ(sink.bytes().size(), 2 * sectorSize);
        } else {
            ASSERT_TRUE(result.ok());
            EXPECT_EQ(seen, (std::vector<std::uint64_t>{0, 2 * sectorSize, 4 * sectorSize}));
            EXPECT_EQ(sink.bytes()[2 * sectorSize + RawSector::userData], 0xEE);
        }
    }
}

}  // namespace
}  // namespace Ostrak
