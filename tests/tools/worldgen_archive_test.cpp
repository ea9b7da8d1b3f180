// SPDX-License-Identifier: MIT
// The game archive as the generator lays it out, read back through its table.
#include <gtest/gtest.h>

#include <stdexcept>

#include "tools/worldgen/archive.h"
#include "tools/worldgen/bytes.h"

namespace Ostrak::Worldgen {
namespace {

// Each member body is one repeated byte, so checking its first and last byte against the copy in
// the archive is enough to see where it landed.
std::vector<std::uint8_t> filled(std::size_t size, std::uint8_t value) {
    return std::vector<std::uint8_t>(size, value);
}

// Members start at sector 16 and take whole sectors: 1 and 2048 bytes need 1 sector each, 2049
// needs 2, and 5000 needs 3 (5000 / 2048 rounds up). That places them at 16, 17, 18 and 18 + 2 =
// 20, and the member area ends at 20 + 3 = 23.
TEST(WorldgenArchive, MembersStartOnSectorsAndTheExecutableTableMatches) {
    // Sizes around the sector boundary: exact multiples get no fill.
    const std::vector<ArchiveMember> members = {
        {"ONE.DAT", filled(1, 0x11), 7},
        {"FULL.DAT", filled(2048, 0x22), 8},
        {"OVER.DAT", filled(2049, 0x33), 9},
        {"BIG.DAT", filled(5000, 0x44), 10},
    };
    // Whatever the members, the built archive is asserted to have the fixed size archiveFileSize.
    const BuiltArchive built = buildArchive("HEAD", 0xABCD, members);
    ASSERT_EQ(built.bytes.size(), archiveFileSize);

    const auto table = readArchiveTable(built.bytes);
    ASSERT_TRUE(table.has_value());
    ASSERT_EQ(table->size(), members.size());
    const std::uint32_t expectedFirst[] = {16, 17, 18, 20};
    const std::uint32_t expectedSectors[] = {1, 1, 2, 3};
    // The executable's table has 4 bytes per record: one leading record, one per member and one
    // terminator. Here that is 4 * (4 + 2) = 24 bytes.
    ASSERT_EQ(built.exeToc.size(), 4 * (members.size() + 2));
    EXPECT_EQ(readLe32(built.exeToc.data()), exeTocFirstEntry);
    for (std::size_t i = 0; i < members.size(); ++i) {
        const ArchiveEntry& entry = (*table)[i];
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(entry.name, members[i].name);
        EXPECT_EQ(entry.firstSector, expectedFirst[i]);
        EXPECT_EQ(entry.length, members[i].data.size());
        EXPECT_EQ(entry.tag, members[i].tag);
        // The sector number is widened to std::size_t before the multiply, so the byte offset is
        // computed in the wider type.
        const std::size_t start = std::size_t{entry.firstSector} * archiveSectorSize;
        EXPECT_EQ(built.bytes[start], members[i].data[0]);
        EXPECT_EQ(built.bytes[start + entry.length - 1], members[i].data.back());
        // The fill runs from the end of the data to the end of its last sector. For OVER.DAT that
        // is bytes 2049 to 4095 of its two sectors, all of which must be 0.
        const std::size_t fillEnd = start + std::size_t{expectedSectors[i]} * archiveSectorSize;
        for (std::size_t at = start + entry.length; at < fillEnd; ++at) {
            ASSERT_EQ(built.bytes[at], 0) << "fill at " << at;
        }
        // Member i's record in the executable's table sits after the leading record: a 16-bit
        // first sector, then a 16-bit sector count.
        EXPECT_EQ(readLe16(built.exeToc.data() + 4 * (i + 1)), expectedFirst[i]);
        EXPECT_EQ(readLe16(built.exeToc.data() + 4 * (i + 1) + 2), expectedSectors[i]);
    }
    // Terminator: the end of the member area in sectors, then 0.
    EXPECT_EQ(readLe16(built.exeToc.data() + 4 * 5), 23);
    EXPECT_EQ(readLe16(built.exeToc.data() + 4 * 5 + 2), 0);
    // Record 0 describes the archive; the record after the last member ends the table.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(built.bytes.data())), "HEAD");
    EXPECT_EQ(readLe32(built.bytes.data() + ArchiveRecord::tag), 0xABCDu);
    EXPECT_EQ(built.bytes[5 * ArchiveRecord::size], 0);
}

TEST(WorldgenArchive, RefusesWhatTheGameCannotHold) {
    // The name is exactly 20 characters long, one more than a name may have.
    const std::vector<ArchiveMember> longName = {{"NAME_OF_TWENTY_CHARS", filled(1, 1), 0}};
    EXPECT_THROW(buildArchive("H", 0, longName), std::length_error);

    // A member as large as the whole archive cannot fit, because the member area starts after the
    // table's sectors.
    const std::vector<ArchiveMember> tooLarge = {{"HUGE.DAT", filled(archiveFileSize, 1), 0}};
    EXPECT_THROW(buildArchive("H", 0, tooLarge), std::length_error);

    // The executable's table holds the header, 663 members and the terminator.
    std::vector<ArchiveMember> many(663, ArchiveMember{"M.DAT", filled(1, 1), 0});
    // 663 members fill the executable's table exactly: 4 * (663 + 2) bytes. A 664th member is
    // refused.
    EXPECT_EQ(buildArchive("H", 0, many).exeToc.size(), exeTocCapacity);
    many.push_back(many.front());
    EXPECT_THROW(buildArchive("H", 0, many), std::length_error);
}

TEST(WorldgenArchive, ReadingRejectsCutTablesAndMembersOutsideTheData) {
    const BuiltArchive built = buildArchive("H", 0, {{"A.DAT", filled(3000, 5), 0}});
    // Only the first 100 bytes are kept, which cuts the table short.
    EXPECT_FALSE(readArchiveTable(
        std::vector<std::uint8_t>(built.bytes.begin(), built.bytes.begin() + 100)));

    std::vector<std::uint8_t> outside = built.bytes;
    // Record 1 is the only member. Giving it a length of a whole archive makes it run past the
    // data.
    writeLe32(outside.data() + ArchiveRecord::size + ArchiveRecord::length, archiveFileSize);
    EXPECT_FALSE(readArchiveTable(outside));

    std::vector<std::uint8_t> insideTable = built.bytes;
    // Sector 3 lies before the member area, which starts at sector 16 in the test above.
    writeLe32(insideTable.data() + ArchiveRecord::size + ArchiveRecord::firstSector, 3);
    EXPECT_FALSE(readArchiveTable(insideTable));
}

}  // namespace
}  // namespace Ostrak::Worldgen
