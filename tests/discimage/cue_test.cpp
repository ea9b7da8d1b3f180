// SPDX-License-Identifier: MIT
// CUE sheets of PS1 images: the accepted form, the end of the data track, the
// recorded INDEX times and each refusal with its code and line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/errors.h"
#include "discimage/cue_sheet.h"
#include "discimage/fileiso.h"
#include "tests/support/files.h"
#include "tests/support/image_folder.h"

namespace Ostrak {
namespace {

// Fixture whose folder holds game.bin, a built image carrying one file A.BIN; each test writes its
// own game.cue beside it and opens that sheet.
class DiscCueTest : public Testing::FolderTest {
protected:
    // A valid image padded (sparsely) to 600 MB, so times up to 53 minutes lie in it.
    void SetUp() override {
        FolderTest::SetUp();
        Testing::ImageLayout layout;
        layout.files = {{"A.BIN", Testing::pattern(5000, 1)}};
        Testing::writeFile(at("game.bin"), Testing::buildImage(layout).bytes);
        std::filesystem::resize_file(at("game.bin"), 600ull << 20);
    }
};

// The smallest accepted opening, a FILE line, a MODE2/2352 data track and its INDEX 01 at zero;
// the FILE line with its CRLF is 24 bytes, which is why storedFrom is 24 in the parse cases below.
constexpr const char* header =
    "FILE \"game.bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n";

struct SheetCase {
    const char* name;
    std::string sheet;
    std::uint32_t code;
    std::uint32_t line;
    std::uint64_t isoEndSectors;  // 0: the data file's size
    std::vector<std::uint32_t> tracks;
};

TEST_F(DiscCueTest, SheetsAndTheirOutcome) {
    std::string many = header;
    // Builds 129 audio tracks, numbered 02 to 130, with rising times from 01:02:00 to 03:10:00;
    // their 258 lines follow the three header lines.
    for (int t = 2; t < 2 + 129; ++t) {
        char line[64];
        std::snprintf(line, sizeof line, "  TRACK %02d AUDIO\r\n    INDEX 01 %02d:%02d:00\r\n", t,
                      1 + t / 60, t % 60);
        many += line;
    }
    // Times are minutes*4500 + seconds*75 + frames, so 51:20:10 is 231010 sectors; each expected
    // LBA is its time less 150 (231010 to 230860), and the data track ends at the first such value
    // unless a PREGAP adds its length back, as in the first case.
    const SheetCase cases[] = {
        {"pregap",
         std::string(header) +
             "  TRACK 02 AUDIO\r\n    PREGAP 00:02:00\r\n    INDEX 01 51:20:10\r\n",
         0,
         0,
         231010,
         {230860}},
        {"index 00",
         std::string(header) +
             "  TRACK 02 AUDIO\r\n    INDEX 00 51:18:10\r\n    INDEX 01 51:20:10\r\n",
         0,
         0,
         230710,
         {230710, 230860}},
        {"unix lines, tabs, later tracks",
         "FILE game.bin BINARY\n\tTRACK 01 MODE2/2352\n\tINDEX 01 00:00:00\n\n\tTRACK 2 "
         "AUDIO\n\tINDEX 01 10:00:00\n"
         "\tTRACK 003 AUDIO\n\tINDEX 01 11:00:00\n",
         0,
         0,
         44850,
         {44850, 49350}},
        {"data track only", header, 0, 0, 0, {}},
        {"second data file",
         std::string(header) + "  TRACK 02 AUDIO\r\n    INDEX 01 10:00:00\r\n"
                               "FILE \"other.bin\" BINARY\r\n  TRACK 03 AUDIO\r\n",
         0,
         0,
         44850,
         {44850}},
        {"track 03 first",
         std::string(header) + "  TRACK 03 AUDIO\r\n    INDEX 01 10:00:00\r\n",
         kCueTrackExpected,
         4,
         0,
         {}},
        {"blank lines count",
         "\r\n\r\n" + std::string(header) + "\r\n  TRACK 03 AUDIO\r\n",
         kCueTrackExpected,
         5,
         0,
         {}},
        {"bad index time",
         std::string(header) + "  TRACK 02 AUDIO\r\n    INDEX 01 51:60:10\r\n",
         kCueBadIndexTime,
         5,
         0,
         {}},
        {"zero pregap",
         std::string(header) + "  TRACK 02 AUDIO\r\n    PREGAP 00:00:00\r\n",
         kCueBadPregap,
         5,
         0,
         {}},
        {"flags line",
         std::string(header) + "  TRACK 02 AUDIO\r\n    FLAGS DCP\r\n",
         kCueIndexExpected,
         5,
         0,
         {}},
        {"no index 01 at the end",
         std::string(header) + "  TRACK 02 AUDIO\r\n    INDEX 00 10:00:00\r\n",
         kCueIndexExpected,
         6,
         0,
         {}},
        {"more index lines than the table holds", many, kCueIndexExpected, 2 * 129 + 3, 0, {}},
        {"mode 1 data track",
         "FILE \"game.bin\" BINARY\r\n  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n",
         kCueHeaderForm,
         0,
         0,
         {}},
        {"data file in another folder",
         "FILE \"..\\game.bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n"
         "    INDEX 01 00:00:00\r\n",
         kCueHeaderForm,
         0,
         0,
         {}},
        {"four words",
         "FILE \"game.bin\" BINARY x\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n",
         kCueHeaderForm,
         0,
         0,
         {}},
    };
    for (const SheetCase& c : cases) {
        SCOPED_TRACE(c.name);
        Testing::writeText(at("game.cue"), c.sheet);
        // The constructor reports through the shared errorRecord, so each case checks that record
        // right after opening.
        FileIso iso(dir("game.cue"), kImagePs1);
        EXPECT_EQ(errorRecord.code, c.code);
        if (c.code != 0) {
            EXPECT_EQ(errorRecord.domain, ErrorDomain::Iso);
            EXPECT_EQ(Testing::text(errorRecord.file), Testing::text(dir("game.cue")));
            if (c.line != 0) {
                EXPECT_EQ(errorRecord.line, c.line);
            }
            continue;
        }
        // isoEnd is in bytes: the sector count times 2352, for example 44850 * 2352 for the case
        // with unix line ends.
        EXPECT_EQ(iso.isoEnd(), c.isoEndSectors == 0 ? 600ull << 20 : c.isoEndSectors * 2352);
        EXPECT_EQ(iso.trackCount(), c.tracks.size());
        // Skips the per-track checks when the count differs, so track(t) is never asked for an
        // index that is not there.
        if (iso.trackCount() != c.tracks.size()) continue;
        for (std::size_t t = 0; t < c.tracks.size(); ++t) EXPECT_EQ(iso.track(t).lba, c.tracks[t]);
        // The image path is the data file named by the FILE line, resolved in the sheet's folder.
        EXPECT_EQ(std::string(iso.path().c_str()), Testing::text(dir("game.bin")));
        const String& stored = iso.cueText();
        // The stored sheet text starts at the TRACK 01 line, after the FILE line, whether that
        // line is indented with a tab or with two spaces.
        EXPECT_TRUE(std::string(stored.c_str()).rfind("\tTRACK 01", 0) == 0 ||
                    std::string(stored.c_str()).rfind("  TRACK 01", 0) == 0);
    }
}

TEST_F(DiscCueTest, QuotedNameWithBlankAndMissingDataFile) {
    // The quoted FILE name holds a blank, so the name must be read up to the closing quote and not
    // up to the first space.
    std::filesystem::rename(at("game.bin"), at("My Disc.bin"));
    Testing::writeText(
        at("game.cue"),
        "FILE \"My Disc.bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n");
    {
        FileIso iso(dir("game.cue"), kImagePs1);
        EXPECT_EQ(errorRecord.code, 0u);
        EXPECT_TRUE(iso.hasFile("A.BIN"));
    }
    std::filesystem::remove(at("My Disc.bin"));
    // With the data file gone the sheet still parses, and the failure is reported in the Files
    // domain as an open error.
    FileIso missing(dir("game.cue"), kImagePs1);
    EXPECT_EQ(errorRecord.domain, ErrorDomain::Files);
    EXPECT_EQ(errorRecord.code, kFileOpen);
}

// Times are replaced character for character: quotes around one stay.
TEST_F(DiscCueTest, QuotedTimesKeepTheirQuotes) {
    Testing::writeText(at("game.cue"), std::string(header) +
                                           "  TRACK 02 AUDIO\r\n    INDEX 00 \"10:00:00\"\r\n"
                                           "    INDEX 01 \"10:02:00\" \r\n");
    FileIso iso(dir("game.cue"), kImagePs1);
    ASSERT_EQ(errorRecord.code, 0u);
    // writeCue takes the image name and writes the sheet beside it with a .cue ending, here
    // out.cue.
    ASSERT_TRUE(iso.writeCue(dir("out.bin")));
    const std::vector<std::uint8_t> bytes = Testing::readFile(at("out.cue"));
    const std::string sheet(bytes.begin(), bytes.end());
    EXPECT_NE(sheet.find("    INDEX 00 \"10:00:00\"\r\n    INDEX 01 \"10:02:00\" \r\n"),
              std::string::npos)
        << sheet;
}

// An image named like its own sheet is refused before a byte is written: neither the
// rebuild nor its sheet writes over the file of that name.
TEST_F(DiscCueTest, NoSheetOverAnImageNamedLikeIt) {
    Testing::writeText(at("game.cue"), header);
    FileIso iso(dir("game.cue"), kImagePs1);
    ASSERT_EQ(errorRecord.code, 0u);
    // A known pattern in OUT.CUE lets the last check prove that neither call changed it.
    Testing::writeFile(at("OUT.CUE"), Testing::pattern(4000, 2));
    EXPECT_FALSE(iso.writeCue(dir("OUT.CUE")));
    EXPECT_EQ(errorRecord.domain, ErrorDomain::Files);
    EXPECT_EQ(errorRecord.code, kFileWrite);
    // rebuild is refused with the same write error as writeCue for an image named like its sheet.
    EXPECT_FALSE(iso.rebuild(dir("OUT.CUE"), 0, false, 0, 0, String(""), String("")));
    EXPECT_EQ(errorRecord.code, kFileWrite);
    EXPECT_EQ(Testing::readFile(at("OUT.CUE")), Testing::pattern(4000, 2));
}

// Copies exactly size() characters from the String into a std::string for comparison.
std::string plain(const String& s) { return std::string(s.c_str(), s.size()); }

// The parse alone, from memory: where the stored text starts, the offsets of the
// time words in it, and the end of the data track in 32-bit sector arithmetic.
TEST(CueSheetText, ParseFromMemory) {
    struct Case {
        const char* name;
        std::string sheet;
        CueError error;
        const char* dataFile;
        // Byte offset where the stored text starts, which is the length of everything up to and
        // including the FILE line's line end; with no line end, as in the CR-only case, it is the
        // whole text length, 62.
        std::uint32_t storedFrom;
        std::vector<CueTrack> tracks;
        // Checked together with dataTrackEndKnown, so an end of 0 always means the flag is false.
        std::uint32_t dataTrackEnd;  // 0: no INDEX time met
    };
    // textOffset counts from storedFrom and points at the first digit of the time, past any quote:
    // 77 for INDEX 00, and 101 for the quoted INDEX 01, whose quote sits at 100.
    const Case cases[] = {
        {"offsets count from the second line",
         std::string(header) +
             "  TRACK 02 AUDIO\r\n    INDEX 00 10:00:00\r\n    INDEX 01 \"10:02:00\"\r\n",
         kCueOk,
         "game.bin",
         24,
         {{77, 44850}, {101, 45000}},
         44850},
        {"a time below the lead-in, with its pregap",
         std::string(header) +
             "  TRACK 02 AUDIO\r\n    PREGAP 00:02:00\r\n    INDEX 01 00:01:00\r\n",
         kCueOk,
         "game.bin",
         24,
         {{98, 0xFFFFFFB5u}},
         75},
        {"blank lines before the FILE line",
         "\n\nFILE a.bin BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n",
         kCueOk,
         "a.bin",
         20,
         {},
         0},
        {"wrong form keeps the name",
         "FILE \"x y.bin\" WAVE\r\n  TRACK 01 MODE2/2352\r\n",
         kCueHeaderForm,
         "x y.bin",
         21,
         {},
         0},
        {"a CR alone ends no line",
         "FILE a.bin BINARY\r  TRACK 01 MODE2/2352\r    INDEX 01 00:00:00\r",
         kCueHeaderForm,
         "a.bin",
         62,
         {},
         0},
        {"empty", "", kCueHeaderForm, "", 0, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The "below the lead-in" case expects 75 - 150 in 32-bit arithmetic, which wraps to
        // 0xFFFFFFB5, while the data track end stays 75.
        const CueSheet sheet = parseCueSheet(String(c.sheet.c_str()));
        EXPECT_EQ(sheet.error, c.error);
        EXPECT_EQ(plain(sheet.dataFile), c.dataFile);
        EXPECT_EQ(sheet.storedFrom, c.storedFrom);
        EXPECT_EQ(sheet.dataTrackEndKnown, c.dataTrackEnd != 0);
        EXPECT_EQ(sheet.dataTrackEnd, c.dataTrackEnd);
        EXPECT_EQ(sheet.tracks.size(), c.tracks.size());
        for (std::size_t t = 0; t < std::min(sheet.tracks.size(), c.tracks.size()); ++t) {
            // Compares only the common prefix, so a count mismatch reported above does not index
            // past either vector.
            EXPECT_EQ(sheet.tracks[t].textOffset, c.tracks[t].textOffset) << t;
            EXPECT_EQ(sheet.tracks[t].lba, c.tracks[t].lba) << t;
        }
    }
}

// A time of 100 minutes or more is longer than the one it replaces: the words of
// later tracks are still found and replaced whole.
TEST(CueSheetText, LongerTimesMoveLaterWords) {
    const std::string sheet =
        std::string(header) +
        "  TRACK 02 AUDIO\r\n    INDEX 00 10:00:00\r\n    INDEX 01 10:02:00\r\n"
        "  TRACK 03 AUDIO\r\n    INDEX 01 20:00:00\r\n";
    CueSheet parsed = parseCueSheet(String(sheet.c_str()));
    ASSERT_EQ(parsed.error, kCueOk);
    // Adds 100 minutes, 450000 sectors, to every track; 44850 becomes 494850, written back as
    // 495000 sectors, that is 110:00:00.
    for (CueTrack& track : parsed.tracks) track.lba += 100 * 60 * 75;
    String stored(sheet.substr(parsed.storedFrom).c_str());
    // Each new time is one character longer than the word it replaces, so later offsets in the
    // text shift; the data track's own INDEX 01 is not in the tracks and stays 00:00:00.
    rewriteCueTimes(stored, parsed.tracks);
    EXPECT_EQ(plain(stored),
              "  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n"
              "  TRACK 02 AUDIO\r\n    INDEX 00 110:00:00\r\n    INDEX 01 110:02:00\r\n"
              "  TRACK 03 AUDIO\r\n    INDEX 01 120:00:00\r\n");
}

}  // namespace
}  // namespace Ostrak
