// SPDX-License-Identifier: MIT
// Whole-disc checks: every sector of both US data tracks is a valid CD-ROM XA
// Mode 2 sector at its address, and the release digests depend on the seed alone.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "discimage/sector.h"
#include "tools/worldgen/bytes.h"
#include "tools/worldgen/vorna.h"

namespace Ostrak::Worldgen::Vorna {
namespace {

// Checks each complete sector as it arrives: sync, address, equal subheader copies,
// and the EDC (and for Form 1 the P and Q parity) recomputed from the sector.
class SectorChecker : public ByteSink {
public:
    // Counts complete sectors. The count also serves as the address the next sector must carry.
    std::uint32_t sectors = 0;
    std::uint32_t form2Sectors = 0;
    std::uint32_t bad = 0;
    // The address of the first bad sector; it is set only when the first failure is found.
    std::uint32_t firstBad = 0;

protected:
    // Chunks of any size are collected into one 2352-byte sector, so a sector split across calls
    // is joined before it is checked. A trailing partial sector is never checked.
    void accept(const std::uint8_t* data, std::size_t size) override {
        while (size > 0) {
            const std::size_t take = std::min(size, pending_.size() - filled_);
            std::memcpy(pending_.data() + filled_, data, take);
            filled_ += take;
            data += take;
            size -= take;
            if (filled_ == pending_.size()) {
                check();
                filled_ = 0;
            }
        }
    }

private:
    void check() {
        std::uint8_t* s = pending_.data();
        // The n-th sector received must carry address n, in the form lbaToHeader encodes it.
        bool ok = hasSync(s) && readLe32(s + RawSector::header) == lbaToHeader(sectors) &&
                  std::memcmp(s + RawSector::subheader, s + RawSector::subheaderCopy, 4) == 0;
        if ((s[RawSector::subheader + 2] & Submode::form2) != 0) {
            ++form2Sectors;
            // A Form 2 sector's EDC is stored at byte 2348 and covers bytes 16 to 2347.
            ok = ok && readLe32(s + 2348) == computeEdc(s, 16, 2347);
        } else {
            ok = ok && readLe32(s + RawSector::edc) ==
                           computeEdc(s, RawSector::edcFirst, RawSector::edcLast);
            // The parity is recomputed on a copy whose 4 header bytes are zeroed, because Mode 2
            // parity is computed with the header taken as zero.
            std::array<std::uint8_t, 2352> parity;
            std::memcpy(parity.data(), s, parity.size());
            std::memset(parity.data() + RawSector::header, 0, 4);
            computeEccP(parity.data() + RawSector::header);
            computeEccQ(parity.data() + RawSector::header);
            // 276 bytes covers the P parity followed by the Q parity.
            ok = ok && std::memcmp(parity.data() + RawSector::eccP, s + RawSector::eccP, 276) == 0;
        }
        // The post-increment tests the old count, so only the first failure sets firstBad.
        if (!ok && bad++ == 0) {
            firstBad = sectors;
        }
        ++sectors;
    }

    std::array<std::uint8_t, 2352> pending_{};
    std::size_t filled_ = 0;
};

TEST(WorldgenVornaSectors, EverySectorOfBothTracksIsValid) {
    const World world(defaultSeed);
    for (int number : {1, 2}) {
        SCOPED_TRACE(number);
        SectorChecker checker;
        const DiscDescription disc = world.disc(number, Version::Us);
        writeDataTrack(disc, checker);
        EXPECT_EQ(checker.sectors, disc.trackSectors);
        EXPECT_EQ(checker.bad, 0u) << "first bad sector " << checker.firstBad;
        // At least one Form 2 sector must be seen, so both branches of the check are exercised.
        EXPECT_GT(checker.form2Sectors, 0u);
    }
}

// Two worlds with the same seed must give equal digests, and seed + 1 must change each CRC. The
// boot fingerprint is checked only for equality.
TEST(WorldgenVornaSectors, DigestsDependOnTheSeedAlone) {
    const ReleaseDigests first = computeReleaseDigests(World(defaultSeed));
    const ReleaseDigests again = computeReleaseDigests(World(defaultSeed));
    const ReleaseDigests other = computeReleaseDigests(World(defaultSeed + 1));
    EXPECT_EQ(first.disc1Crc, again.disc1Crc);
    EXPECT_EQ(first.disc2Crc, again.disc2Crc);
    EXPECT_EQ(first.track2Crc, again.track2Crc);
    EXPECT_EQ(first.bootFingerprint, again.bootFingerprint);
    EXPECT_NE(first.disc1Crc, other.disc1Crc);
    EXPECT_NE(first.disc2Crc, other.disc2Crc);
    EXPECT_NE(first.track2Crc, other.track2Crc);
}

}  // namespace
}  // namespace Ostrak::Worldgen::Vorna
