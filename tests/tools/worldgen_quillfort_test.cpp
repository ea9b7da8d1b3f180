// SPDX-License-Identifier: MIT
// The synthetic Quillfort world: the translation table's shape and totals, and the
// indexes of the US and French discs that the translation program reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tools/worldgen/quillfort.h"

namespace Ostrak::Worldgen::Quillfort {
namespace {

// The world is built once, on first use, and shared by every test in the process.
const World& world() {
    static const World instance(defaultSeed);
    return instance;
}

// Maps an index shared by both discs to disc d's own index by adding a signed shift. The cast
// through int32 lets a negative shift subtract.
std::uint32_t discEntry(int d, std::uint32_t shared) {
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(shared) + sharedIndexShift[d]);
}

TEST(WorldgenQuillfort, TableHasTheTellingRowsAndKinds) {
    const std::vector<Row>& rows = world().rows();
    // The fields given are index, discMask, raw, added, offset, slotSize and patchedSize, in that
    // order. Offsets are running sums of slot sizes: row 1 is at 0 + 32768, row 2 at 32768 + 32768
    // = 65536, and row 3 at 65536 + 105331968 = 105397504.
    ASSERT_EQ(rows.size(), 765u);
    struct Telling {
        std::size_t row;
        Row want;
    };
    const Telling telling[] = {
        {0, {0, 1, 0, 0, 0, 32768, 32768, 0}},
        {1, {0, 2, 0, 0, 32768, 32768, 32768, 0}},
        {2, {14, 1, 1, 0, 65536, 105331968, 105331968, 0}},
        {3, {22, 1, 0, 0, 105397504, 303104, 303104, 0}},
        {4, {22, 2, 0, 0, 105700608, 303104, 303104, 0}},
        {5, {28, 3, 0, 0, 106003712, 2660, 1526, 0}},
        {751, {4150, 1, 0, 1, 155505645, 832, 832, 0}},
        {764, {4163, 3, 0, 1, 155749218, 27648000, 27648000, 0}},
    };
    for (const Telling& t : telling) {
        SCOPED_TRACE(t.row);
        const Row& row = rows[t.row];
        EXPECT_EQ(row.index, t.want.index);
        EXPECT_EQ(row.discMask, t.want.discMask);
        EXPECT_EQ(row.raw, t.want.raw);
        EXPECT_EQ(row.added, t.want.added);
        EXPECT_EQ(row.offset, t.want.offset);
        EXPECT_EQ(row.slotSize, t.want.slotSize);
        EXPECT_EQ(row.patchedSize, t.want.patchedSize);
    }
    int raw = 0, disc1 = 0, disc2 = 0, both = 0, added = 0;
    std::uint32_t end = 0;
    // Slots lie back to back with no gaps, so each row's offset must equal the total of the slot
    // sizes before it.
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const Row& row = rows[r];
        EXPECT_EQ(row.offset, end) << "row " << r;
        end += row.slotSize;
        // Patched data must fit its slot, as in row 5: 1526 bytes in a 2660-byte slot.
        EXPECT_LE(row.patchedSize, row.slotSize) << "row " << r;
        if (r > 0) {
            // Indexes may repeat but never go down. Rows 0 and 1 share index 0, and rows 3 and 4
            // share index 22.
            EXPECT_LE(rows[r - 1].index, row.index) << "row " << r;
        }
        // After row 750 the running total is the source's size. The 14 rows after it, 751 to 764,
        // are as many as the added count checked below.
        if (r == 750) {
            EXPECT_EQ(end, sourceTempSize);
        }
        // Rows with index 0 are left out of the kind counts.
        if (row.index == 0) continue;
        // Kinds are checked in order, so a row falls in only one count. Added comes first, then
        // raw, then one disc only, and anything else counts as both discs.
        if (row.added) {
            ++added;
            EXPECT_GE(row.index, firstAddedIndex);
        } else if (row.raw) {
            ++raw;
        } else if (row.discMask == 1) {
            ++disc1;
        } else if (row.discMask == 2) {
            ++disc2;
        } else {
            ++both;
        }
    }
    EXPECT_EQ(end, targetTempSize);
    // The kinds add up to 1 + 452 + 1 + 295 + 14 = 763, so the two other rows of the 765 are the
    // index-0 rows.
    EXPECT_EQ(raw, 1);
    EXPECT_EQ(disc1, 452);
    EXPECT_EQ(disc2, 1);
    EXPECT_EQ(both, 295);
    EXPECT_EQ(added, 14);
}

// The French indexes place every file the program copies so that it writes exactly
// the sectors its progress total counts, and the US files fit their images.
TEST(WorldgenQuillfort, IndexesFitTheImagesAndTheWrittenTotal) {
    std::uint64_t written = 0;
    for (int d = 0; d < 2; ++d) {
        SCOPED_TRACE(d + 1);
        const auto& us = world().usEntries(d);
        const auto& fr = world().frEntries(d);
        // The US index has one entry for every disc index up to the last shared index mapped onto
        // this disc.
        ASSERT_EQ(us.size(), discEntry(d, lastSharedIndex) + 1);
        const Entry& last = us.back();
        EXPECT_LE(last.sector + last.sectors, imageSectors[d]);
        // The sectors before the first file count toward the total once per disc. Entry 0 is
        // skipped.
        written += firstFileSector;
        for (std::uint32_t e = 1; e < fr.size(); ++e) {
            written += fr[e].sectors;
            // A non-empty entry must start at or after the end of the entry before it, so files
            // never overlap. Empty entries are exempt.
            if (e > 1 && fr[e].sectors > 0) {
                EXPECT_GE(fr[e].sector, fr[e - 1].sector + fr[e - 1].sectors);
            }
        }
    }
    EXPECT_EQ(written, writtenSectors);
    // The raw file moves; file 21 is one entry with other content on each disc.
    EXPECT_NE(world().usEntries(0)[rawFileIndex].sector, world().frEntries(0)[rawFileIndex].sector);
    // Shared index 21 is looked up through the mapping on disc 2.
    EXPECT_NE(world().usEntries(0)[21].key, world().usEntries(1)[discEntry(1, 21)].key);
    // The size is over 24 bytes, so this entry is not one of the small ones counted in the next
    // test.
    EXPECT_GT(world().usEntries(1)[discEntry(1, 21)].size, 24);
}

TEST(WorldgenQuillfort, IndexesHaveSmallAndEmptyEntriesAndKeepTheOtherTable) {
    int small = 0, empty = 0, negative = 0;
    for (int d = 0; d < 2; ++d) {
        for (const Entry& entry : world().frEntries(d)) {
            // Sizes are signed. An entry counts as small (1 to 24 bytes), empty, or negative, and
            // each kind must occur at least once across both discs.
            small += entry.size >= 1 && entry.size <= 24;
            empty += entry.size == 0;
            negative += entry.size < 0;
        }
        // false gives the US index and true the French one. Bytes otherTableFirst through
        // otherTableLast, both inclusive, must be the same in both.
        const std::vector<std::uint8_t> us = world().indexBytes(d, false);
        const std::vector<std::uint8_t> fr = world().indexBytes(d, true);
        ASSERT_EQ(us.size(), indexSize);
        for (std::uint32_t at = otherTableFirst; at <= otherTableLast; ++at) {
            ASSERT_EQ(us[at], fr[at]) << at;
        }
    }
    EXPECT_GT(small, 0);
    EXPECT_GT(empty, 0);
    EXPECT_GT(negative, 0);
}

}  // namespace
}  // namespace Ostrak::Worldgen::Quillfort
