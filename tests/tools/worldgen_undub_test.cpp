// SPDX-License-Identifier: MIT
// The synthetic undub data: the catalogues and UNDUB_DATA in the layout the program
// relies on, and "jap_data.dat" as raw sectors the disc rebuild can copy as they are.
#include <gtest/gtest.h>

#include <cstring>

#include "discimage/edc.h"
#include "discimage/sector.h"
#include "tools/worldgen/undub.h"

namespace Ostrak::Worldgen::Undub {
namespace {

// One shared world with the default seed, built on first use.
const Vorna::World& world() {
    static const Vorna::World w(Vorna::defaultSeed);
    return w;
}

// at() throws on an index past the end, which fails the test instead of reading outside the rows.
const Row& find(const std::vector<Row>& rows, std::size_t index) { return rows.at(index); }

TEST(WorldgenUndub, CataloguesFollowThePackageLayout) {
    const Data data = makeData(world());
    ASSERT_EQ(data.embedded.size(), 2299624u);
    ASSERT_EQ(data.us.size(), 85u);
    ASSERT_EQ(data.french.size(), 78u);

    struct Telling {
        const std::vector<Row>* rows;
        std::size_t index;
        const char* name;
        std::uint32_t offset;
        std::uint32_t size;
    };
    // The source offsets chain through the embedded bytes. The last French member ends at 696926 +
    // 15220 = 712146, where the US block begins. US _B050.SUB ends at 1595410 + 13700 = 1609110,
    // which is MENU.BIN. That ends at 1609211, the 237-byte French patch, and the US SXUS_001.11
    // ends at 1609448 + 690176 = 2299624, the embedded size.
    const Telling telling[] = {
        {&data.french, 0, "TEXT001.DAT", 0, 26936},
        {&data.french, 12, "_B001.SUB", 289778, 22676},
        {&data.french, 41, "_B050.SUB", 696926, 15220},
        {&data.us, 0, "OPEN1.BIN", 712146, 149596},
        {&data.us, 48, "_B050.SUB", 1595410, 13700},
        {&data.us, 49, "_AUDIO.XA", 0, 29051904},
        {&data.french, 75, "_B050.STR", 687875328, 71726592},
        {&data.us, 83, "MENU.BIN", 1609110, 101},
        {&data.us, 84, "SXUS_001.11", 1609448, 690176},
        {&data.french, 77, "SXUS_001.11", 1609211, 237},
    };
    for (const Telling& t : telling) {
        const Row& row = find(*t.rows, t.index);
        EXPECT_EQ(row.name, t.name) << t.index;
        EXPECT_EQ(row.sourceOffset, t.offset) << t.name;
        EXPECT_EQ(row.size, t.size) << t.name;
    }
    EXPECT_EQ(data.us[83].targetOffset, 5788u);
    EXPECT_EQ(data.french[77].targetOffset, 645110u);
    EXPECT_EQ(data.french[77].isPatch, 1);
    EXPECT_EQ(data.us[84].isPatch, 0);
    EXPECT_EQ(data.usBootEdc, world().bootFingerprint());

    // Members back to back in each block; one of them a whole number of sectors.
    for (const std::vector<Row>* rows : {&data.french, &data.us}) {
        bool aligned = false;
        // The walk stops at the first row whose successor is not in the archive, so only the
        // leading archive members are checked.
        for (std::size_t i = 0; i + 1 < rows->size() && (*rows)[i + 1].inArchive != 0; ++i) {
            EXPECT_EQ((*rows)[i].sourceOffset + (*rows)[i].size, (*rows)[i + 1].sourceOffset) << i;
            // At least one member must be a whole number of 2048-byte sectors.
            aligned = aligned || (*rows)[i].size % 2048 == 0;
        }
        EXPECT_TRUE(aligned);
    }
}

// Counts the package's bytes and checks the sector fields of every 61st sector.
class SectorCheck : public ByteSink {
public:
    std::uint64_t checked = 0;
    std::uint64_t bad = 0;

protected:
    // Sectors are found by stepping 2352 bytes from the start of each chunk. The checks therefore
    // assume that chunks begin on sector boundaries.
    void accept(const std::uint8_t* data, std::size_t size) override {
        for (std::size_t at = 0; at < size; at += 2352) {
            // index_ keeps counting across calls, so every 61st sector of the whole package is
            // checked.
            if (index_++ % 61 != 0) continue;
            const std::uint8_t* s = data + at;
            // Byte 18 is the submode. The EDC covers bytes 16 to 2347 in Form 2 and 16 to 2071 in
            // Form 1, and is stored in the 4 bytes that follow.
            const bool form2 = (s[18] & Submode::form2) != 0;
            const std::uint32_t last = form2 ? 2347 : 2071;
            std::uint32_t stored = 0;
            std::memcpy(&stored, s + last + 1, 4);
            ++checked;
            // Byte 15 is the mode, which must be 2, and the subheader at 16 must equal its copy at
            // 20.
            if (!hasSync(s) || s[15] != 2 || std::memcmp(s + 16, s + 20, 4) != 0 ||
                computeEdc(s, 16, last) != stored) {
                ++bad;
            }
        }
    }

private:
    std::uint64_t index_ = 0;
};

TEST(WorldgenUndub, PackageIsRawXaSectors) {
    SectorCheck sink;
    writePackage(world(), sink);
    EXPECT_EQ(sink.position(), packageSize);
    // More than 5000 checked sectors, at one in 61, means the package has over 305000 sectors.
    EXPECT_GT(sink.checked, 5000u);
    EXPECT_EQ(sink.bad, 0u);
}

}  // namespace
}  // namespace Ostrak::Worldgen::Undub
