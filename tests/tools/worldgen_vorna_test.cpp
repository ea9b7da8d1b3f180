// SPDX-License-Identifier: MIT
// The synthetic Vorna world: the files the translation and undub programs rely on,
// and the discs' layout at the positions those programs read.
#include <gtest/gtest.h>

#include <cstring>

#include "discimage/sector.h"
#include "tools/worldgen/bytes.h"
#include "tools/worldgen/vorna.h"

namespace Ostrak::Worldgen::Vorna {
namespace {

// One World built from the default seed and shared by every test here; as a function-local static
// it is built on first use only, so the tests read the same bytes without rebuilding them.
const World& world() {
    static const World instance(defaultSeed);
    return instance;
}

// Collects the bytes from `at` up to the first zero, stopping after `max` bytes when no zero comes
// first; with `max` 7, "Actuel" and its terminator fit exactly. The caller keeps `at + max` within
// the vector, since only a zero or that limit ends the loop.
std::string textAt(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t max) {
    std::string text;
    for (std::size_t i = at; i < at + max && bytes[i] != 0; ++i) {
        text += static_cast<char>(bytes[i]);
    }
    return text;
}

// For each version, the executable's table at exeTocOffset opens with a fixed first word, then
// holds one 4-byte entry per archive member in archive order: the member's first sector, then its
// length counted by sectorsFor in 2048-byte sectors.
TEST(WorldgenVorna, ExecutableTablesDescribeTheirArchives) {
    for (Version version : {Version::Us, Version::French}) {
        SCOPED_TRACE(version == Version::Us ? "US" : "French");
        const auto& exe = world().executable(version);
        const auto& archive = world().archive(version);
        ASSERT_EQ(exe.size(), executableSize);
        ASSERT_EQ(archive.size(), archiveFileSize);
        const auto table = readArchiveTable(archive);
        ASSERT_TRUE(table.has_value());
        // Room for the undub's 30 new subtitle members in the executable's table.
        EXPECT_LE(table->size() + 1 + 30, 664u);
        const std::uint8_t* toc = exe.data() + exeTocOffset;
        EXPECT_EQ(readLe32(toc), exeTocFirstEntry);
        for (std::size_t i = 0; i < table->size(); ++i) {
            const ArchiveEntry& entry = (*table)[i];
            // Entry i sits in slot i + 1, after the first word, so member 0 is read at toc + 4.
            ASSERT_EQ(readLe16(toc + 4 * (i + 1)), entry.firstSector) << entry.name;
            ASSERT_EQ(readLe16(toc + 4 * (i + 1) + 2), sectorsFor(entry.length, 2048))
                << entry.name;
        }
    }
}

// The two member lists line up by index and name; a member's bytes differ between versions exactly
// when its name starts with TEXT (rfind at 0 is a prefix test), and at least one does.
TEST(WorldgenVorna, TheTranslationChangesTextsAndTagsTheExecutable) {
    const auto& us = world().archiveMembers(Version::Us);
    const auto& french = world().archiveMembers(Version::French);
    ASSERT_EQ(us.size(), french.size());
    std::size_t changed = 0;
    for (std::size_t i = 0; i < us.size(); ++i) {
        ASSERT_EQ(us[i].name, french[i].name);
        const bool differs = us[i].data != french[i].data;
        EXPECT_EQ(differs, us[i].name.rfind("TEXT", 0) == 0) << us[i].name;
        // The bool adds 0 or 1, counting the changed members.
        changed += differs;
    }
    EXPECT_GT(changed, 0u);

    const auto& usExe = world().executable(Version::Us);
    const auto& frExe = world().executable(Version::French);
    // Both tags are present only in the French executable, so either one tells the versions apart.
    EXPECT_EQ(textAt(frExe, frenchTextTagOffset, 7), "Actuel");
    EXPECT_EQ(readLe32(frExe.data() + frenchWordTagOffset), frenchWordTag);
    EXPECT_NE(textAt(usExe, frenchTextTagOffset, 7), "Actuel");
    EXPECT_NE(readLe32(usExe.data() + frenchWordTagOffset), frenchWordTag);
    // A first sector of its own, so its EDC tells the versions apart.
    EXPECT_NE(std::memcmp(usExe.data(), frExe.data(), 2048), 0);
}

// The translation keeps both files' sizes, so the French discs are the US discs with
// the two files' contents changed and nothing moved.
TEST(WorldgenVorna, FrenchDiscsDifferOnlyInTheTranslatedFiles) {
    // Files are compared by index on each disc: same name, extent and length, and contents that
    // differ only for VORNDATA.FIL and the SXUS_ executables.
    for (int number : {1, 2}) {
        const DiscDescription us = world().disc(number, Version::Us);
        const DiscDescription french = world().disc(number, Version::French);
        ASSERT_EQ(us.files.size(), french.files.size());
        for (std::size_t i = 0; i < us.files.size(); ++i) {
            const DiscFile& a = us.files[i];
            const DiscFile& b = french.files[i];
            SCOPED_TRACE(a.name);
            EXPECT_EQ(a.name, b.name);
            EXPECT_EQ(a.extent, b.extent);
            EXPECT_EQ(a.length, b.length);
            const bool translated = a.name == "VORNDATA.FIL" || a.name.rfind("SXUS_", 0) == 0;
            // A file without data in the description has only its position and length compared.
            if (a.data != nullptr) {
                EXPECT_EQ(*a.data != *b.data, translated);
            }
        }
    }
}

// Per-disc parameters: the data track's length in sectors, the 32-character volume identifier
// padded with spaces, and the executable name the root's boot record carries.
struct DiscCase {
    int number;
    std::uint32_t trackSectors;
    const char* volumeId;
    const char* exeName;
};

class WorldgenVornaDisc : public ::testing::TestWithParam<DiscCase> {};

// The largest end (extent plus sectors) of the present files must equal the track's length, so the
// last file ends exactly at the track's end; every Absent file must lie past it.
TEST_P(WorldgenVornaDisc, LayoutMatchesWhatTheProgramsRead) {
    const DiscCase c = GetParam();
    const DiscDescription disc = world().disc(c.number, Version::Us);

    std::uint32_t lastEnd = 0;
    for (const DiscFile& file : disc.files) {
        if (file.kind != FileKind::Absent) {
            lastEnd = std::max(lastEnd, file.extent + file.sectors);
        } else {
            EXPECT_GT(file.extent, c.trackSectors) << file.name;
        }
    }
    EXPECT_EQ(lastEnd, c.trackSectors);

    // Sectors 16 (volume descriptor) to 22 (the root's first sector).
    WindowSink pvd(0, 2352);
    // Writing starts at sector 16, so byte 6 * 2352 of the stream begins sector 22.
    WindowSink root(std::uint64_t{6} * 2352, 2352);
    // Forwards every chunk to both windows, so one pass over sectors 16 to 22 fills both; each
    // window keeps only its own range.
    struct Tee : ByteSink {
        std::vector<ByteSink*> sinks;
        void accept(const std::uint8_t* d, std::size_t n) override {
            for (ByteSink* s : sinks) s->write(d, n);
        }
    } tee;
    tee.sinks = {&pvd, &root};
    // Seven sectors from 16; the position check confirms all 7 * 2352 bytes went through.
    writeDataTrack(disc, tee, 16, 7);
    EXPECT_EQ(tee.position(), std::uint64_t{7} * 2352);

    // User data starts 24 bytes into a Mode 2 raw sector (sync, header, subheader); ISO 9660 puts
    // the system identifier at byte 8 and the volume identifier at byte 40 of the primary volume
    // descriptor, each 32 bytes.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pvd.bytes().data()) + 24 + 40, 32),
              c.volumeId);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pvd.bytes().data()) + 24 + 8, 11),
              "PLAYSTATION");
    // An ISO 9660 directory record holds its name length at byte 32 and the name from byte 33, the
    // extent at byte 2 and the data length at byte 10, the little-endian half of each both-endian
    // field first.
    const std::uint8_t* record = root.bytes().data() + 24 + bootRecordPosition;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record) + 33, record[32]),
              std::string(c.exeName) + ";1");
    const auto exe = std::find_if(disc.files.begin(), disc.files.end(),
                                  [&](const DiscFile& f) { return f.name == c.exeName; });
    ASSERT_NE(exe, disc.files.end());
    EXPECT_EQ(readLe32(record + 2), exe->extent);
    EXPECT_EQ(readLe32(record + 10), executableSize);
}

// The programs tell streamed (XA) files by the submode of their first sector.
TEST_P(WorldgenVornaDisc, FirstSectorsTellStreamedFilesFromData) {
    // Only each present file's first sector is written: it must have a sync pattern and a header
    // that encodes the file's own LBA.
    const DiscDescription disc = world().disc(GetParam().number, Version::Us);
    for (const DiscFile& file : disc.files) {
        if (file.kind == FileKind::Absent) {
            continue;
        }
        SCOPED_TRACE(file.name);
        WindowSink first(0, 2352);
        writeDataTrack(disc, first, file.extent, 1);
        const std::uint8_t* sector = first.bytes().data();
        ASSERT_TRUE(hasSync(sector));
        EXPECT_EQ(readLe32(sector + RawSector::header), lbaToHeader(file.extent));
        // The CD-XA subheader is file, channel, submode, coding, so byte 2 is the submode.
        const std::uint8_t submode = sector[RawSector::subheader + 2];
        // The streamed bit is set exactly for the kinds other than Data, and a one-sector data
        // file's only sector is marked as the last of its file.
        EXPECT_EQ((submode & Submode::streamed) != 0, file.kind != FileKind::Data);
        if (file.kind == FileKind::Data) {
            EXPECT_EQ(submode, file.sectors == 1 ? Submode::lastOfFile : Submode::data);
        }
    }
}

// Runs both parameterised tests on each disc; the volume identifiers are padded to 32 characters
// as the descriptor stores them.
INSTANTIATE_TEST_SUITE_P(
    BothDiscs, WorldgenVornaDisc,
    ::testing::Values(
        DiscCase{1, disc1TrackSectors, "VORNA_THE_GLASS_TIDE_LEGEND_1   ", "SXUS_001.11"},
        DiscCase{2, disc2TrackSectors, "VORNA_THE_GLASS_TIDE_LEGEND_2   ", "SXUS_002.22"}));

TEST(WorldgenVorna, TrackTwoStartsWithItsMarkerAfterSilence) {
    // Separate file: leading silence, then the first non-zero word is the marker.
    WindowSink head(0, track2FileLeadZeros + 8);
    // The window keeps only the head, but its position shows the whole file of track2Sectors raw
    // sectors was written.
    world().writeTrack2File(head);
    EXPECT_EQ(head.position(), std::uint64_t{track2Sectors} * 2352);
    for (std::uint32_t i = 0; i < track2FileLeadZeros; ++i) {
        ASSERT_EQ(head.bytes()[i], 0) << i;
    }
    // The first word after the zeros must be the marker, so the zero run is exactly
    // track2FileLeadZeros bytes long.
    EXPECT_EQ(readLe32(head.bytes().data() + track2FileLeadZeros), track2FirstWord);

    // Appended block: zeros to the whole second, then the audio block.
    CrcSink block;
    // After disc 1's data track come zero sectors from its end up to wholeSecondSectors of its
    // length, then audioBlockSize bytes of the block; the position counts both.
    world().writeAudioBlock(block, disc1TrackSectors);
    EXPECT_EQ(block.position(),
              std::uint64_t{wholeSecondSectors(disc1TrackSectors) - disc1TrackSectors} * 2352 +
                  audioBlockSize);
}

// The same seed rebuilds identical archives and executables, while the next seed gives another
// archive.
TEST(WorldgenVorna, SameSeedSameWorldOtherSeedOtherWorld) {
    const World again(defaultSeed);
    const World other(defaultSeed + 1);
    EXPECT_EQ(again.archive(Version::Us), world().archive(Version::Us));
    EXPECT_EQ(again.executable(Version::French), world().executable(Version::French));
    EXPECT_NE(other.archive(Version::Us), world().archive(Version::Us));
}

}  // namespace
}  // namespace Ostrak::Worldgen::Vorna
