// SPDX-License-Identifier: MIT
// The rebuild of VORNDATA.FIL on small archives built in code.
#include "programs/vorna_undub/archive_rebuild.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace Ostrak::Undub {
namespace {

// One member of a test archive: its name fills the record's name bytes, and its contents are size
// copies of the fill byte, so each member's bytes can be told apart by value.
struct OldMember {
    std::string name;
    std::uint32_t size;
    std::uint8_t fill;
};

// An archive in the game's layout: header record "VORNDATA" with non-zero bytes
// 20 to 31, members from sector 16 on, record bytes 28 to 31 set per member.
Buffer oldArchive(const std::vector<OldMember>& members) {
    // The table area is zeroed first, so a name needs no terminator and the record after the last
    // member starts with a zero byte; record i sits at byte 32 * i, with record 0 as the header.
    Buffer archive;
    archive.resize(archiveTableSize);
    std::memset(archive.data(), 0, archiveTableSize);
    std::memcpy(archive.data(), "VORNDATA", 8);
    archive.setU32LE(0x11111111, 20);
    archive.setU32LE(0x22222222, 24);
    archive.setU32LE(0x33333333, 28);
    std::uint32_t i = 1;
    for (const OldMember& m : members) {
        // Each member starts at the current end, which the padding keeps on a sector boundary, so
        // a 5000-byte member takes three sectors, 16 to 18, in the first test below.
        const std::uint32_t start = archive.size() / 2048;
        std::memcpy(archive.pointerAt(32 * i), m.name.c_str(), m.name.size());
        archive.setU32LE(start, 32 * i + 20);
        archive.setU32LE(m.size, 32 * i + 24);
        // A distinct value per record, 0xA1 for the first member, lets the tests see whether bytes
        // 28 to 31 follow each member through the rebuild.
        archive.setU32LE(0xA0 + i, 32 * i + 28);
        std::vector<std::uint8_t> bytes(m.size, m.fill);
        archive.overwrite(bytes.data(), archive.size(), m.size);
        // Padding after every member, the last included, keeps the archive a whole number of
        // sectors.
        archive.padToMultiple(2048);
        ++i;
    }
    return archive;
}

// The offset and size pick the row's bytes out of sources.embedded, as the first test checks
// against embedded.data() + 100; the remaining fields are fixed here.
UndubEntry memberRow(const char* name, std::uint32_t offset, std::uint32_t size) {
    return {name, offset, size, 0, 3, 1, 0, 1, 0};
}

class ArchiveRebuild : public ::testing::Test {
protected:
    // 8192 bytes whose value changes with the index (i * 7 + 3, kept to its low byte), so a slice
    // taken at a wrong offset fails the byte comparisons.
    ArchiveRebuild() : embedded(8192) {
        for (std::size_t i = 0; i < embedded.size(); ++i)
            embedded[i] = static_cast<std::uint8_t>(i * 7 + 3);
        sources.embedded = embedded.data();
        sources.embeddedSize = embedded.size();
    }

    // rebuildArchive gets the rows as a bare pointer, so a row with a null name and zero fields is
    // appended as the end mark; it stays in the caller's vector and is covered by the done checks
    // too. Every progress value the rebuild reports is kept in shown.
    ArchiveResult run(OldArchive& old, std::vector<UndubEntry>& catalogue) {
        catalogue.push_back({nullptr, 0, 0, 0, 0, 0, 0, 0, 0});
        return rebuildArchive(old, catalogue.data(), sources, archive, exeToc,
                              [this](unsigned pct) { shown.push_back(pct); });
    }
    ArchiveResult run(const Buffer& old, std::vector<UndubEntry>& catalogue) {
        ArchiveInMemory inMemory(old);
        return run(inMemory, catalogue);
    }

    // A full 20-byte name has no terminator, so it is copied into a zeroed 21-byte buffer.
    std::string name(std::uint32_t i) const {
        char text[21] = {};
        std::memcpy(text, archive.data() + 32 * i, 20);
        return text;
    }
    // Bytes 20 to 23 of record i hold the first sector and bytes 24 to 27 the size in bytes.
    std::uint32_t first(std::uint32_t i) const { return archive.getU32LE(32 * i + 20); }
    std::uint32_t size(std::uint32_t i) const { return archive.getU32LE(32 * i + 24); }
    // Compares the record's own size at its own start sector, so a wrong start and a short member
    // both fail.
    bool memberBytes(std::uint32_t i, const std::uint8_t* expected) const {
        return std::memcmp(archive.data() + first(i) * 2048, expected, size(i)) == 0;
    }

    std::vector<std::uint8_t> embedded;
    RowSources sources;
    Buffer archive;
    Buffer exeToc;
    std::vector<unsigned> shown;
};

// Replaced, kept (one exactly 4096 bytes), a name twice, and one added member.
TEST_F(ArchiveRebuild, ReplacesKeepsAndAddsMembersWithTheirTables) {
    const Buffer old = oldArchive({{"TEXT001.DAT", 5000, 0x41},
                                   {"MAP000.DAT", 4096, 0x42},
                                   {"TEXT001.DAT", 300, 0x43},
                                   {"SE000.VAB", 10, 0x44}});
    // Only the first TEXT001.DAT record takes the catalogue's 3000 bytes; the second keeps its 300
    // bytes of 0x43. _B001.SUB is not in the old table and becomes member 5. MENU.BIN differs in
    // its later fields and gets no record in the rebuilt table.
    std::vector<UndubEntry> catalogue = {memberRow("TEXT001.DAT", 100, 3000),
                                         memberRow("_B001.SUB", 3100, 2048),
                                         {"MENU.BIN", 0, 101, 5788, 3, 1, 1, 0, 0}};
    ASSERT_EQ(run(old, catalogue), ArchiveResult::Ok);

    // Members: 3000 -> 2 sectors, 4096 -> 2, 300 -> 1, 10 -> 1, 2048 -> 1, from sector 16.
    const std::uint32_t firsts[] = {16, 18, 20, 21, 22};
    const std::uint32_t sizes[] = {3000, 4096, 300, 10, 2048};
    const char* names[] = {"TEXT001.DAT", "MAP000.DAT", "TEXT001.DAT", "SE000.VAB", "_B001.SUB"};
    for (std::uint32_t i = 1; i <= 5; ++i) {
        EXPECT_EQ(name(i), names[i - 1]) << i;
        EXPECT_EQ(first(i), firsts[i - 1]) << i;
        EXPECT_EQ(size(i), sizes[i - 1]) << i;
        // The executable's table holds four bytes per member at 4 * i: the start sector, then the
        // sector count, e.g. (3000 + 2047) / 2048 = 2 for the replaced member.
        EXPECT_EQ(exeToc.getU16LE(4 * i), firsts[i - 1]) << i;
        EXPECT_EQ(exeToc.getU16LE(4 * i + 2), (sizes[i - 1] + 2047) / 2048) << i;
        // Old records keep bytes 28 to 31 whether replaced or kept; the added record has zero
        // there.
        EXPECT_EQ(archive.getU32LE(32 * i + 28), i <= 4 ? 0xA0 + i : 0u) << i;
    }
    // A zero first byte in record 6 ends the table after the five members.
    EXPECT_EQ(archive.getU8(32 * 6), 0);
    EXPECT_TRUE(memberBytes(1, embedded.data() + 100));
    const std::vector<std::uint8_t> kept(4096, 0x42), second(300, 0x43);
    EXPECT_TRUE(memberBytes(2, kept.data()));
    EXPECT_TRUE(memberBytes(3, second.data()));
    EXPECT_TRUE(memberBytes(5, embedded.data() + 3100));

    // Header: name and bytes 28 to 31 kept, 20 to 27 cleared; table ends with the
    // member area's end; archive filled to its fixed unit.
    EXPECT_EQ(name(0), "VORNDATA");
    EXPECT_EQ(first(0), 0u);
    EXPECT_EQ(size(0), 0u);
    EXPECT_EQ(archive.getU32LE(28), 0x33333333u);
    // Seven entries: one for the header, one per member and an end entry.
    ASSERT_EQ(exeToc.size(), 4u * 7);
    EXPECT_EQ(exeToc.getU32LE(0), 0x02570000u);
    // The end entry gives the first free sector, 22 + 1 = 23, with a count of zero.
    EXPECT_EQ(exeToc.getU16LE(24), 23);
    EXPECT_EQ(exeToc.getU16LE(26), 0);
    EXPECT_EQ(archive.size(), archiveFillUnit);
    // A step of 4093, not a multiple of 2048, samples different offsets within each sector after
    // the members.
    for (std::uint32_t pos = 23 * 2048; pos < archive.size(); pos += 4093) {
        EXPECT_EQ(archive.getU8(pos), 0) << pos;
    }

    // Progress rises to 100; the work marks are cleared.
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), 100u);
    // Each reported percentage must be larger than the one before it, so no value repeats.
    for (std::size_t k = 1; k < shown.size(); ++k) EXPECT_GT(shown[k], shown[k - 1]);
    for (const UndubEntry& row : catalogue) EXPECT_EQ(row.done, 0);
}

// The executable holds 663 members; one more stops the rebuild before it writes.
TEST_F(ArchiveRebuild, TableLimitOfTheExecutable) {
    struct Case {
        std::uint32_t oldMembers;
        std::uint32_t added;
        ArchiveResult expected;
    };
    // Both Ok cases give 663 members, so the table holds the header, 663 members and the end
    // entry: 665 entries of four bytes, 4 * 664 + 4.
    const Case cases[] = {{662, 1, ArchiveResult::Ok},
                          {663, 0, ArchiveResult::Ok},
                          {663, 1, ArchiveResult::TocTooLarge}};
    for (const Case& c : cases) {
        std::vector<OldMember> members;
        for (std::uint32_t i = 0; i < c.oldMembers; ++i)
            members.push_back({"M" + std::to_string(i), 1, 1});
        std::vector<UndubEntry> catalogue;
        if (c.added != 0) catalogue.push_back(memberRow("NEW.SUB", 0, 16));
        // Cleared so that a refusal shows as an archive that stays empty.
        archive.clear();
        EXPECT_EQ(run(oldArchive(members), catalogue), c.expected)
            << c.oldMembers << "+" << c.added;
        if (c.expected == ArchiveResult::Ok) {
            EXPECT_EQ(exeToc.size(), 4u * 664 + 4);
        } else {
            EXPECT_EQ(archive.size(), 0u);
        }
    }
}

// A row whose package range cannot be read, and an old record pointing outside
// the old archive.
TEST_F(ArchiveRebuild, FailsOnUnreadableRowsAndDamagedRecords) {
    // A package file that does not exist, so any read from it fails.
    FileBin missing("no such package.dat");
    sources.package = &missing;
    // This row differs from memberRow in one field, and the expected PackageUnreadable shows that
    // the rebuild reads it from sources.package.
    std::vector<UndubEntry> fromPackage = {{"A.DAT", 0, 100, 0, 3, 0, 0, 1, 0}};
    EXPECT_EQ(run(oldArchive({{"A.DAT", 10, 1}}), fromPackage), ArchiveResult::PackageUnreadable);
    // A failed rebuild leaves the row's work mark cleared.
    EXPECT_EQ(fromPackage[0].done, 0);

    Buffer damaged = oldArchive({{"B.DAT", 10, 1}});
    // Record 1 now claims 4000 bytes from sector 16, but the old archive ends one sector after the
    // table. With no catalogue rows, the kept member alone must produce Damaged.
    damaged.setU32LE(4000, 32 + 24);
    std::vector<UndubEntry> none;
    EXPECT_EQ(run(damaged, none), ArchiveResult::Damaged);
}

// An old archive that cannot be read from its nth range on: its table, then a
// member it keeps after one it replaces.
TEST_F(ArchiveRebuild, FailsWhenTheOldArchiveCannotBeRead) {
    // Allows a fixed number of reads and fails every read after that; each allowed read goes
    // through a fresh ArchiveInMemory over the referenced bytes, which must outlive this object.
    class FailingArchive final : public OldArchive {
    public:
        FailingArchive(const Buffer& bytes, int readable) : bytes_(bytes), readable_(readable) {}
        std::uint64_t size() const override { return bytes_.size(); }
        bool append(std::uint64_t pos, std::uint32_t length, Buffer& out) override {
            return readable_-- > 0 && ArchiveInMemory(bytes_).append(pos, length, out);
        }

    private:
        const Buffer& bytes_;
        int readable_;
    };
    const Buffer old = oldArchive({{"A.DAT", 10, 1}, {"B.DAT", 5000, 2}});
    // With 0 the first read fails; with 1 only the second read fails.
    for (const int readable : {0, 1}) {
        SCOPED_TRACE(readable);
        FailingArchive failing(old, readable);
        // A.DAT is replaced from the embedded bytes, so kept B.DAT is the next range read from the
        // old archive.
        std::vector<UndubEntry> catalogue = {memberRow("A.DAT", 0, 100)};
        EXPECT_EQ(run(failing, catalogue), ArchiveResult::OldUnreadable);
        EXPECT_EQ(catalogue[0].done, 0);
    }
}

}  // namespace
}  // namespace Ostrak::Undub
