// SPDX-License-Identifier: MIT
// The image tool as a process: its listing, its plain-words errors with a non-zero
// exit status, and a rebuild with a replacement read back by the library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "discimage/fileiso.h"
#include "discimage/sector.h"
#include "tests/support/image_folder.h"

namespace Ostrak {
namespace {

class DiscImageToolTest : public Testing::FolderTest {
protected:
    // Runs the tool with arguments; returns its exit status and keeps its output.
    int tool(const std::string& arguments) {
        const std::string log = at("tool.txt");
        const int status = std::system(
            ("\"" OSTRAK_IMAGETOOL "\" " + arguments + " >\"" + log + "\" 2>&1").c_str());
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        output_ = text.str();
        return WEXITSTATUS(status);
    }
    std::string output_;
};

TEST_F(DiscImageToolTest, ListReplaceRebuildAndErrors) {
    Testing::ImageLayout layout;
    layout.files = {{"SYSTEM.CNF", Testing::pattern(100, 1)},
                    {"DATA/A.BIN", Testing::pattern(5000, 2)},
                    {"DATA/B.BIN", Testing::pattern(9000, 3)}};
    layout.audioTracks = {30};
    store(Testing::buildImage(layout), "game", true);

    EXPECT_EQ(tool("list '" + at("game.cue") + "'"), 0);
    EXPECT_NE(output_.find("\t2048\t\tDATA\\B.BIN\r\n"), std::string::npos) << output_;

    EXPECT_EQ(tool("extract '" + at("game.cue") + "' 'DATA\\NOPE.BIN' '" + at("x.bin") + "'"), 1);
    EXPECT_NE(output_.find("doesn't exist in the ISO file"), std::string::npos) << output_;
    EXPECT_EQ(tool("list '" + at("missing.bin") + "'"), 1);
    EXPECT_EQ(tool("frobnicate '" + at("game.cue") + "'"), 2);
    EXPECT_NE(output_.find("Usage:"), std::string::npos) << output_;

    const std::vector<std::uint8_t> grown = Testing::pattern(12000, 4);
    Testing::writeFile(at("new.bin"), grown);
    EXPECT_EQ(tool("rebuild '" + at("game.cue") + "' '" + at("out/new_game.bin") +
                   "' -r 'data\\a.bin' '" + at("new.bin") + "'"),
              0)
        << output_;
    EXPECT_NE(output_.find("(100 %)"), std::string::npos);
    FileIso iso(dir("out/new_game.cue"), kImagePs1);
    ASSERT_EQ(errorRecord.code, 0u);
    FileBin out;
    ASSERT_TRUE(iso.extractFile(out, "DATA\\A.BIN"));
    EXPECT_EQ(std::vector<std::uint8_t>(out.data(), out.data() + out.bufferSize()), grown);
    ASSERT_TRUE(iso.extractFile(out, "DATA\\B.BIN"));
    EXPECT_EQ(std::vector<std::uint8_t>(out.data(), out.data() + out.bufferSize()),
              layout.files[2].data);
}

// A disc whose data track holds Form 1 files, an XA stream whose first sectors carry a
// Form 2 EDC, and two audio tracks; the first audio sector looks like a data sector
// with a wrong EDC, so a tool that ignored the CUE sheet would report or rewrite it.
struct SectorDisc {
    Testing::BuiltImage image;
    std::uint32_t a = 0;   // first sector of DATA\A.BIN (three sectors)
    std::uint32_t xa = 0;  // first sector of the XA stream

    SectorDisc() {
        Testing::ImageLayout layout;
        layout.files = {{"SYSTEM.CNF", Testing::pattern(100, 1)},
                        {"DATA/A.BIN", Testing::pattern(5000, 2)},
                        {"XA/MOVIE.STR", {}, 6}};
        layout.audioTracks = {30, 20};
        image = Testing::buildImage(layout);
        a = image.file("DATA\\A.BIN").lba;
        xa = image.file("XA\\MOVIE.STR").lba;
        for (std::uint32_t lba = xa; lba < xa + 3; ++lba) {
            std::uint8_t* sector = at(lba);
            const std::uint32_t edc =
                computeEdc(sector, RawSector::edcFirst, RawSector::form2Edc - 1);
            for (int i = 0; i < 4; ++i)
                sector[RawSector::form2Edc + i] = static_cast<std::uint8_t>(edc >> (8 * i));
        }
        std::uint8_t* audio = at(image.dataSectors);
        writeSyncHeader(audio, image.dataSectors);
    }
    std::uint8_t* at(std::uint32_t lba) {
        return image.bytes.data() + std::size_t{lba} * RawSector::size;
    }
};

struct Flip {
    std::uint32_t sector;  // from the first sector of the case's file
    std::size_t offset;    // the byte flipped, or zeroSector for all of them cleared
};
constexpr std::size_t zeroSector = RawSector::size;

struct ImageDamageCase {
    const char* name;
    bool xaFile;  // flips count from the XA stream, otherwise from DATA\A.BIN
    std::vector<Flip> flips;
    std::vector<std::string> verifyLines;  // with "LBA {n}" for the first sector of the file plus n
    std::uint32_t rewritten;               // sectors fix-edc changes
    bool restored;                         // fix-edc gives back the undamaged image
    std::uint32_t gap = 0;                 // sectors cleared at the end of the data track
};

const ImageDamageCase imageDamageCases[] = {
    {"intact", false, {}, {"Every data sector is good."}, 0, true},
    {"form1 parity fields",
     false,
     {{0, RawSector::edc}, {1, RawSector::eccP + 5}, {2, RawSector::eccQ + 50}},
     {"3 bad sectors", "LBA {0} (", "): EDC\n", "LBA {1} (", "): ECC P\n", "LBA {2} (",
      "): ECC Q\n"},
     3,
     true},
    {"form2 EDC",
     true,
     {{1, RawSector::form2Edc}},
     {"1 bad sectors", "LBA {1} (", "): EDC\n"},
     1,
     true},
    {"form2 without EDC",
     true,
     {{4, RawSector::userData + 9}},
     {"Every data sector is good."},
     0,
     false},
    {"zero gap ending the data track",
     false,
     {},
     {"The last 2 sectors of the data track are zero: a gap", "Every data sector is good."},
     0,
     false,
     2},
    {"zeroed sector inside the data track",
     false,
     {{1, zeroSector}},
     {"LBA {1} (", "): sync, mode\n"},
     0,
     false},
    {"flipped data byte",
     false,
     {{1, RawSector::userData + 1000}},
     {"LBA {1} (", "): EDC, ECC P, ECC Q\n"},
     1,
     false},
    {"wrong address", false, {{2, RawSector::header + 2}}, {"LBA {2} (", "): address\n"}, 0, false},
};

void PrintTo(const ImageDamageCase& c, std::ostream* out) { *out << c.name; }

class ImageToolSectors : public DiscImageToolTest,
                         public ::testing::WithParamInterface<ImageDamageCase> {};

std::string withLbas(std::string line, std::uint32_t first) {
    for (std::uint32_t n = 0; n < 10; ++n) {
        const std::string mark = "{" + std::to_string(n) + "}";
        const std::size_t at = line.find(mark);
        if (at != std::string::npos) line.replace(at, mark.size(), std::to_string(first + n));
    }
    return line;
}

TEST_P(ImageToolSectors, VerifyReportsAndFixEdcMendsParityOnly) {
    const ImageDamageCase& c = GetParam();
    SectorDisc disc;
    const std::vector<std::uint8_t> original = disc.image.bytes;
    const std::uint32_t first = c.xaFile ? disc.xa : disc.a;
    for (const Flip& flip : c.flips) {
        std::uint8_t* sector = disc.at(first + flip.sector);
        if (flip.offset == zeroSector) {
            std::fill(sector, sector + RawSector::size, 0);
        } else {
            sector[flip.offset] ^= 0x10;
        }
    }
    std::fill(disc.at(disc.image.dataSectors - c.gap), disc.at(disc.image.dataSectors), 0);
    const std::vector<std::uint8_t> damaged = disc.image.bytes;
    store(disc.image, "game", true);
    const std::string cue = "'" + at("game.cue") + "'";
    const bool damagedParity = c.rewritten != 0;
    const bool clean = c.verifyLines.back() == "Every data sector is good.";

    EXPECT_EQ(tool("verify " + cue), clean ? 0 : 1) << output_;
    EXPECT_NE(
        output_.find(std::to_string(50 * RawSector::size) + " bytes of audio tracks after it"),
        std::string::npos)
        << output_;
    for (const std::string& line : c.verifyLines) {
        EXPECT_NE(output_.find(withLbas(line, first)), std::string::npos)
            << withLbas(line, first) << "\n"
            << output_;
    }

    const bool faultsLeft = !clean && !damagedParity;
    EXPECT_EQ(tool("fix-edc " + cue), faultsLeft ? 1 : 0) << output_;
    EXPECT_NE(output_.find("rewritten in " + std::to_string(c.rewritten) + " sectors"),
              std::string::npos)
        << output_;
    const std::vector<std::uint8_t> fixed = Testing::readFile(at("game.bin"));
    ASSERT_EQ(fixed.size(), original.size());
    EXPECT_TRUE(!c.restored || fixed == original);
    EXPECT_TRUE(damagedParity || fixed == damaged);
    const std::size_t audio = std::size_t{disc.image.dataSectors} * RawSector::size;
    EXPECT_TRUE(std::equal(fixed.begin() + static_cast<std::ptrdiff_t>(audio), fixed.end(),
                           original.begin() + static_cast<std::ptrdiff_t>(audio)));
    EXPECT_EQ(tool("verify " + cue), faultsLeft ? 1 : 0) << output_;
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageToolSectors, ::testing::ValuesIn(imageDamageCases),
                         [](const ::testing::TestParamInfo<ImageDamageCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 if (ch == ' ') ch = '_';
                             }
                             return name;
                         });

TEST_F(DiscImageToolTest, SectorCommandsFindTheSheetBesideAndRefuseWhatIsNoFile) {
    SectorDisc disc;
    store(disc.image, "game", true);
    // The sheet beside the raw image keeps the audio tracks out.
    EXPECT_EQ(tool("verify '" + at("game.bin") + "'"), 0) << output_;
    EXPECT_NE(
        output_.find(std::to_string(50 * RawSector::size) + " bytes of audio tracks after it"),
        std::string::npos)
        << output_;
    // Without it, the fake data sector that opens the audio ends the data track.
    Testing::writeFile(at("bare.bin"), disc.image.bytes);
    EXPECT_EQ(tool("verify '" + at("bare.bin") + "'"), 1) << output_;
    EXPECT_NE(output_.find("LBA " + std::to_string(disc.image.dataSectors) + " ("),
              std::string::npos)
        << output_;

    EXPECT_EQ(tool("fix-edc '" + folder_ + "'"), 1) << output_;
    EXPECT_NE(output_.find("is not a regular file"), std::string::npos) << output_;
    EXPECT_EQ(tool("verify '" + at("missing.bin") + "'"), 1) << output_;
    EXPECT_EQ(tool("verify"), 2);
    EXPECT_EQ(tool("--ps2 fix-edc '" + at("game.bin") + "'"), 2);
    EXPECT_EQ(tool("verify '" + at("game.bin") + "' extra"), 2);
}

}  // namespace
}  // namespace Ostrak
