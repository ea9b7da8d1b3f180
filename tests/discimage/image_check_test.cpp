// SPDX-License-Identifier: MIT
#include "discimage/image_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "discimage/sector.h"
#include "discimage/sector_check.h"
#include "tests/support/scratch_folder.h"

namespace Ostrak {
namespace {

using ImageCheckTest = Testing::ScratchFolderTest;

// Verify reads a data track in chunks checked on two threads and counts them in
// order: faults spread over more chunks than are held at once, and a run of zero
// sectors across a chunk boundary, come out at their own LBAs, in order, and fix-edc
// (one thread) finds the same ones before mending.
TEST_F(ImageCheckTest, VerifyListsFaultsOfEveryChunkInOrder) {
    constexpr std::uint32_t sectors = 5200;  // a little over five chunks of 1024
    std::vector<std::uint8_t> image(std::size_t{sectors} * RawSector::size);
    for (std::uint32_t lba = 0; lba < sectors; ++lba) {
        std::uint8_t* sector = image.data() + std::size_t{lba} * RawSector::size;
        for (std::uint32_t i = 0; i < 2048; ++i) {
            sector[RawSector::userData + i] = static_cast<std::uint8_t>(lba * 31 + i);
        }
        buildForm1Sector(sector, lba, false);
    }
    const auto at = [&image](std::uint32_t lba) {
        return image.data() + std::size_t{lba} * RawSector::size;
    };
    constexpr std::uint32_t dataFault = SectorFault::edc | SectorFault::eccP | SectorFault::eccQ;
    constexpr std::uint32_t blank = SectorFault::sync | SectorFault::mode;
    const std::vector<BadSector> expected = {
        {10, dataFault}, {1023, dataFault}, {1024, dataFault},
        {3070, blank},   {3071, blank},     {3072, blank},
        {3073, blank},   {4500, dataFault}, {5198, SectorFault::address},
    };
    for (const BadSector& bad : expected) {
        if (bad.faults == blank) {
            std::memset(at(bad.lba), 0, RawSector::size);
        } else if (bad.faults == dataFault) {
            at(bad.lba)[RawSector::userData + 7] ^= 0x40;
        } else {
            at(bad.lba)[RawSector::header + 2] ^= 0x01;
        }
    }
    writeFile("track.bin", image);

    for (const bool fix : {false, true}) {
        SCOPED_TRACE(fix ? "fix-edc" : "verify");
        ImageCheckReport report;
        const ImageCheckResult result = fix ? fixImageParity(Dir("track.bin"), 20, report)
                                            : verifyImage(Dir("track.bin"), 20, report);
        ASSERT_EQ(result, ImageCheckResult::Done);
        EXPECT_EQ(report.dataSectors, sectors);
        std::vector<BadSector> listed = fix ? report.firstMended : report.firstBad;
        if (fix) {
            // What fix-edc mended, then what it left: the same sectors in all.
            listed.insert(listed.end(), report.firstBad.begin(), report.firstBad.end());
            std::sort(listed.begin(), listed.end(),
                      [](const BadSector& a, const BadSector& b) { return a.lba < b.lba; });
        }
        ASSERT_EQ(listed.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(listed[i].lba, expected[i].lba) << i;
            EXPECT_EQ(listed[i].faults, expected[i].faults) << i;
        }
        EXPECT_EQ(report.form1, sectors - 4);
    }
}

}  // namespace
}  // namespace Ostrak
