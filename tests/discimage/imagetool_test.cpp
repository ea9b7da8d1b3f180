// SPDX-License-Identifier: MIT
// The image tool as a process: its listing, its plain-words errors with a non-zero
// exit status, and a rebuild with a replacement read back by the library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "discimage/fileiso.h"
#include "discimage/sector.h"
#include "oracle_tools.h"
#include "tests/support/files.h"
#include "tests/support/image_folder.h"

namespace Ostrak {
namespace {

// A case's name as a test name: every character but letters and digits becomes "_".
std::string testName(std::string name) {
    for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return name;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class DiscImageToolTest : public Testing::FolderTest {
protected:
    // Runs program with arguments in the scratch folder, its two streams apart in out_
    // and err_.
    int runApart(const std::string& program, const std::string& arguments) {
        std::filesystem::create_directories(at(logFolder));
        const std::string out = at(logFolder) + "/out.txt";
        const std::string err = at(logFolder) + "/err.txt";
        const int status = std::system(("cd '" + folder_ + "' && '" + program + "' " + arguments +
                                        " >'" + out + "' 2>'" + err + "'")
                                           .c_str());
        out_ = slurp(out);
        err_ = slurp(err);
        return WEXITSTATUS(status);
    }
    // Every file under the scratch folder and its bytes, the logs left out.
    std::map<std::string, std::vector<std::uint8_t>> snapshot() const {
        std::map<std::string, std::vector<std::uint8_t>> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_)) {
            if (entry.path().parent_path() == std::filesystem::path(at(logFolder))) continue;
            if (entry.is_regular_file() && !entry.is_symlink())
                files[entry.path().string()] = Testing::readFile(entry.path().string());
        }
        return files;
    }
    static constexpr const char* logFolder = "logs";
    std::string out_;
    std::string err_;

    // Runs the tool with arguments; returns its exit status and keeps its output.
    int tool(const std::string& arguments) {
        const std::string log = at("tool.txt");
        const int status = std::system(
            ("\"" OSTRAK_IMAGETOOL "\" " + arguments + " >\"" + log + "\" 2>&1").c_str());
        output_ = slurp(log);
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

// 2048-byte images have no CUE sheet: their rebuild writes the image alone and says
// it succeeded.
TEST_F(DiscImageToolTest, RebuildOfTwoKilobyteImagesWritesTheImageAlone) {
    struct Case {
        const char* option;
        ImageKind kind;
    };
    const Case cases[] = {{"--ps2", kImagePs2}, {"--psp", kImagePsp}};
    const std::vector<std::uint8_t> grown = Testing::pattern(70000, 4);
    Testing::writeFile(at("new.bin"), grown);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        Testing::ImageLayout layout;
        layout.kind = c.kind;
        layout.udf = true;
        if (c.kind == kImagePsp) layout.systemId = "PSP GAME";
        layout.files = {{"DATA/A.BIN", Testing::pattern(5000, 2)},
                        {"DATA/B.BIN", Testing::pattern(9000, 3)}};
        store(Testing::buildImage(layout), "game", false);
        const std::string out = std::string("out/") + (c.option + 2) + ".iso";
        EXPECT_EQ(tool(std::string(c.option) + " rebuild '" + at("game.bin") + "' '" + at(out) +
                       "' -r 'DATA\\A.BIN' '" + at("new.bin") + "'"),
                  0)
            << output_;
        EXPECT_FALSE(std::filesystem::exists(at(out.substr(0, out.size() - 3) + "cue")));
        FileIso iso(dir(out), c.kind);
        ASSERT_EQ(errorRecord.code, 0u);
        FileBin data;
        ASSERT_TRUE(iso.extractFile(data, "DATA\\A.BIN"));
        EXPECT_EQ(std::vector<std::uint8_t>(data.data(), data.data() + data.bufferSize()), grown);
    }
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

// What fix-edc does to the damaged image: gives back the original (exit 0), or leaves
// it exactly as it was (exit 1 when damage is left, 0 when there was none).
enum class FixOutcome { Restored, Untouched, Clean };

struct ImageDamageCase {
    const char* name;
    bool xaFile;  // flips count from the XA stream, otherwise from DATA\A.BIN
    std::vector<Flip> flips;
    std::vector<std::string> verifyLines;  // with "LBA {n}" for the first sector of the file plus n
    std::uint32_t corrected;               // sectors fix-edc corrects
    FixOutcome fix;
    std::uint32_t zeroTail = 0;  // sectors cleared at the end of the data track
};

const ImageDamageCase imageDamageCases[] = {
    {"intact", false, {}, {"Every data sector is good."}, 0, FixOutcome::Clean},
    {"form1 parity fields",
     false,
     {{0, RawSector::edc}, {1, RawSector::eccP + 5}, {2, RawSector::eccQ + 50}},
     {"3 bad sectors", "LBA {0} (", "): EDC\n", "LBA {1} (", "): ECC P\n", "LBA {2} (",
      "): ECC Q\n"},
     3,
     FixOutcome::Restored},
    {"form1 data byte",
     false,
     {{1, RawSector::userData + 1000}},
     {"LBA {1} (", "): EDC, ECC P, ECC Q\n"},
     1,
     FixOutcome::Restored},
    {"form1 subheader",
     false,
     {{2, RawSector::subheader + 2}},
     {"LBA {2} (", "): EDC, ECC P, ECC Q\n"},
     1,
     FixOutcome::Restored},
    {"form2 subheader copy",
     true,
     {{1, RawSector::subheaderCopy}},
     {"1 bad sectors", "LBA {1} (", "): EDC\n"},
     1,
     FixOutcome::Restored},
    // A Form 2 EDC cannot tell a wrong payload from a wrong EDC.
    {"form2 EDC",
     true,
     {{1, RawSector::form2Edc}},
     {"1 bad sectors", "LBA {1} (", "): EDC\n"},
     0,
     FixOutcome::Untouched},
    {"form2 payload",
     true,
     {{2, RawSector::userData + 9}},
     {"LBA {2} (", "): EDC\n"},
     0,
     FixOutcome::Untouched},
    {"form2 without EDC",
     true,
     {{4, RawSector::userData + 9}},
     {"Every data sector is good."},
     0,
     FixOutcome::Clean},
    // The volume spans the whole data track: zeros at its end are sectors lost.
    {"zeroed sectors ending the volume",
     false,
     {},
     {"2 bad sectors", "): sync, mode\n"},
     0,
     FixOutcome::Untouched,
     2},
    {"zeroed sector inside the data track",
     false,
     {{1, zeroSector}},
     {"LBA {1} (", "): sync, mode\n"},
     0,
     FixOutcome::Untouched},
    {"wrong address",
     false,
     {{2, RawSector::header + 2}},
     {"LBA {2} (", "): address\n"},
     0,
     FixOutcome::Untouched},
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

TEST_P(ImageToolSectors, VerifyReportsAndFixEdcRestoresOrLeavesAlone) {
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
    std::fill(disc.at(disc.image.dataSectors - c.zeroTail), disc.at(disc.image.dataSectors), 0);
    const std::vector<std::uint8_t> damaged = disc.image.bytes;
    store(disc.image, "game", true);
    const std::string cue = "'" + at("game.cue") + "'";
    const bool clean = c.fix == FixOutcome::Clean;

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

    EXPECT_EQ(tool("fix-edc " + cue), c.fix == FixOutcome::Untouched ? 1 : 0) << output_;
    EXPECT_NE(output_.find(std::to_string(c.corrected) + " sectors corrected from their parity"),
              std::string::npos)
        << output_;
    const std::vector<std::uint8_t> fixed = Testing::readFile(at("game.bin"));
    EXPECT_TRUE(fixed == (c.fix == FixOutcome::Restored ? original : damaged));
    EXPECT_EQ(tool("verify " + cue), c.fix == FixOutcome::Untouched ? 1 : 0) << output_;
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageToolSectors, ::testing::ValuesIn(imageDamageCases),
                         [](const ::testing::TestParamInfo<ImageDamageCase>& info) {
                             return testName(info.param.name);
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

// Each output spelt as one of the command's inputs in another way: refused before
// anything is written, with the reason on standard error, every file kept.
struct AliasCase {
    const char* name;
    const char* input;    // the file the output aliases
    const char* command;  // {out} is the output's spelling
};

const AliasCase aliasCases[] = {
    {"rebuild over the data file", "game.bin", "imagetool rebuild game.cue {out}"},
    {"rebuild over the sheet", "game.cue", "imagetool rebuild game.cue {out}.bin"},
    {"rebuild over a replacement", "new.bin",
     "imagetool rebuild game.cue {out} -r 'DATA\\A.BIN' new.bin"},
    {"rebuild over a track file", "track03.bin", "imagetool rebuild game.cue {out}"},
    {"extract over the data file", "game.bin", "imagetool extract game.cue 'DATA\\A.BIN' {out}"},
    {"extract over a track file", "track03.bin", "imagetool extract game.cue 'DATA\\A.BIN' {out}"},
    {"in-place replacement is the data file", "game.bin",
     "imagetool rebuild-in-place game.cue -r 'DATA\\A.BIN' {out}"},
    {"vcdapply over the source", "source.bin", "vcdapply -f source.bin patch.vcd {out}"},
    {"vcdapply over the patch", "patch.vcd", "vcdapply -f source.bin patch.vcd {out}"},
};

// How the output names the input.
enum class Spelling { Dotted, Absolute, SymbolicLink, HardLink };

class ToolAliases : public DiscImageToolTest,
                    public ::testing::WithParamInterface<std::tuple<AliasCase, Spelling>> {};

TEST_P(ToolAliases, AnOutputThatIsAnInputIsRefusedAndNothingChanges) {
    const auto& [c, spelling] = GetParam();
    if (!Testing::haveTool("xdelta3")) GTEST_SKIP() << "xdelta3 missing";
    Testing::ImageLayout layout;
    layout.files = {{"SYSTEM.CNF", Testing::pattern(100, 1)},
                    {"DATA/A.BIN", Testing::pattern(5000, 2)}};
    layout.audioTracks = {30};
    const Testing::BuiltImage image = Testing::buildImage(layout);
    Testing::writeFile(at("game.bin"), image.bytes);
    Testing::writeText(at("game.cue"), image.cueSheet("game.bin") +
                                           "FILE \"track03.bin\" BINARY\r\n  TRACK 03 AUDIO\r\n"
                                           "    INDEX 01 00:00:00\r\n");
    Testing::writeFile(at("track03.bin"), Testing::pattern(20 * 2352, 9));
    Testing::writeFile(at("new.bin"), Testing::pattern(7000, 3));
    Testing::writeFile(at("source.bin"), Testing::pattern(50000, 4));
    Testing::writeFile(at("target.bin"), Testing::pattern(50000, 5));
    Testing::run("cd '" + folder_ + "' && xdelta3 -e -s source.bin target.bin patch.vcd");
    std::filesystem::remove(at("target.bin"));

    // The sheet case names the output's stem: its derived sheet is the alias.
    std::string input = c.input;
    const bool stem = std::string(c.command).find("{out}.bin") != std::string::npos;
    std::filesystem::create_directory(at("sub"));
    std::string out;
    switch (spelling) {
        case Spelling::Dotted:
            out = "sub/../" + input;
            break;
        case Spelling::Absolute:
            out = at(input);
            break;
        case Spelling::SymbolicLink:
            std::filesystem::create_symlink(at(input), at("sub/alias" + input));
            out = "sub/alias" + input;
            break;
        case Spelling::HardLink:
            std::filesystem::create_hard_link(at(input), at("sub/alias" + input));
            out = "sub/alias" + input;
            break;
    }
    if (stem) out = out.substr(0, out.size() - 4);
    const auto before = snapshot();
    std::string command = c.command;
    command.replace(command.find("{out}"), 5, "'" + out + "'");
    const std::string program = command.substr(0, command.find(' '));
    const std::string arguments = command.substr(command.find(' ') + 1);
    const int status =
        runApart(program == "imagetool" ? OSTRAK_IMAGETOOL : OSTRAK_VCDAPPLY, arguments);
    EXPECT_EQ(status, 1) << out_ << err_;
    EXPECT_NE(err_.find(program == "imagetool" &&
                                std::string(c.name).find("in-place") != std::string::npos
                            ? "which rebuild-in-place rewrites"
                            : "under another name"),
              std::string::npos)
        << err_;
    EXPECT_TRUE(snapshot() == before);
}

std::string aliasCaseName(const ::testing::TestParamInfo<std::tuple<AliasCase, Spelling>>& info) {
    static const char* const spellings[] = {"dotted", "absolute", "symlink", "hardlink"};
    return testName(std::string(std::get<0>(info.param).name) + "_" +
                    spellings[static_cast<int>(std::get<1>(info.param))]);
}

INSTANTIATE_TEST_SUITE_P(Cases, ToolAliases,
                         ::testing::Combine(::testing::ValuesIn(aliasCases),
                                            ::testing::Values(Spelling::Dotted, Spelling::Absolute,
                                                              Spelling::SymbolicLink,
                                                              Spelling::HardLink)),
                         aliasCaseName);

// A volume genisoimage made, in Form 1 sectors: every single wrong byte of the
// subheader or user data, each place with its own value, one sector each, comes back
// byte-identical; sectors with too much damage stay exactly as they were, and
// iso-read then reads every file of the mended image.
TEST_F(DiscImageToolTest, FixEdcRestoresEverySingleByteOfAGenisoimageVolume) {
    if (!Testing::haveTool("genisoimage") || !Testing::haveTool("bchunk") ||
        !Testing::haveTool("iso-read"))
        GTEST_SKIP() << "tools missing";
    constexpr std::size_t covered = RawSector::edc - RawSector::subheader;  // 2056 bytes
    const std::vector<std::uint8_t> big = Testing::pattern((covered + 40) * userDataSize, 7);
    const std::vector<std::uint8_t> small = Testing::pattern(3000, 8);
    std::filesystem::create_directories(at("tree/DATA"));
    Testing::writeFile(at("tree/DATA/BIG.BIN"), big);
    Testing::writeFile(at("tree/SMALL.TXT"), small);
    Testing::run("cd '" + folder_ + "' && genisoimage -quiet -sysid PLAYSTATION -V FIXEDC " +
                 "-o made.iso tree");
    std::vector<std::uint8_t> raw = Testing::readFile(at("made.iso"));
    const std::uint32_t sectors = static_cast<std::uint32_t>(raw.size() / userDataSize);
    ASSERT_GT(sectors, covered + 40);
    raw.resize(std::size_t{sectors} * RawSector::size);
    userDataToRaw(raw.data(), std::size_t{sectors} * userDataSize, 0, false);
    const std::vector<std::uint8_t> original = raw;

    // From sector 20 on, sector 20 + i takes a wrong byte at subheader + i; the last
    // three get a thousand wrong bytes.
    const std::uint32_t beyond = sectors - 3;
    ASSERT_GE(beyond, 20 + covered);
    for (std::uint32_t lba = 20; lba < sectors; ++lba) {
        std::uint8_t* sector = raw.data() + std::size_t{lba} * RawSector::size;
        if (lba >= beyond) {
            for (std::size_t i = 0; i < 1000; ++i) sector[RawSector::userData + i] ^= 0xA5;
        } else {
            const std::size_t i = (lba - 20) % covered;
            sector[RawSector::subheader + i] ^= static_cast<std::uint8_t>(1 + (lba * 37) % 255);
        }
    }
    const std::vector<std::uint8_t> damaged = raw;
    Testing::writeFile(at("game.bin"), raw);
    Testing::writeText(at("game.cue"),
                       "FILE \"game.bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n"
                       "    INDEX 01 00:00:00\r\n");

    EXPECT_EQ(tool("fix-edc '" + at("game.cue") + "'"), 1) << output_;
    EXPECT_NE(output_.find(std::to_string(beyond - 20) + " sectors corrected from their parity"),
              std::string::npos)
        << output_;
    EXPECT_NE(output_.find("3 sectors keep faults"), std::string::npos) << output_;
    const std::vector<std::uint8_t> fixed = Testing::readFile(at("game.bin"));
    const auto split = static_cast<std::ptrdiff_t>(std::size_t{beyond} * RawSector::size);
    EXPECT_TRUE(std::equal(fixed.begin(), fixed.begin() + split, original.begin()));
    EXPECT_TRUE(std::equal(fixed.begin() + split, fixed.end(), damaged.begin() + split));

    Testing::run("cd '" + folder_ + "' && bchunk game.bin game.cue track");
    for (const auto& [name, content] :
         {std::pair{"/DATA/BIG.BIN;1", &big}, std::pair{"/SMALL.TXT;1", &small}}) {
        std::filesystem::remove(at("read.bin"));
        Testing::run("iso-read -i '" + at("track01.iso") + "' -e '" + name + "' -o '" +
                     at("read.bin") + "'");
        EXPECT_TRUE(Testing::readFile(at("read.bin")) == *content) << name;
    }
}

// Images cut short or whose sheet names files that are not there: verify says what is
// missing on standard error and exits with 1.
struct CutCase {
    const char* name;
    bool withSheet;
    std::int64_t keptBytes;  // of the data file: negative counts from its end
    const char* trackFile;   // a FILE line for it after the data track (nullptr: none)
    std::uint32_t trackFileSectors;
    std::vector<std::string> findings;
};

const CutCase cutCases[] = {
    {"whole", true, 0, nullptr, 0, {}},
    {"partial last sector",
     false,
     -1000,
     nullptr,
     0,
     {"bytes of a partial sector: the image is cut short"}},
    {"bare image shorter than its volume", false, -5 * 2352, nullptr, 0, {"5 sectors are missing"}},
    {"cut inside a file",
     true,
     20 * 2352 + 700,
     nullptr,
     0,
     {"700 bytes of a partial sector", "sectors are missing", "the CUE sheet needs"}},
    {"track file missing", true, 0, "track02.bin", 0, {"names track02.bin, which is missing"}},
    {"track file short",
     true,
     0,
     "track02.bin",
     100,
     {"needs 355152 bytes of track02.bin, which holds 235200"}},
    {"track file whole", true, 0, "track02.bin", 200, {}},
};

void PrintTo(const CutCase& c, std::ostream* out) { *out << c.name; }

class ImageToolCuts : public DiscImageToolTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(ImageToolCuts, VerifyReportsWhatIsMissing) {
    const CutCase& c = GetParam();
    Testing::ImageLayout layout;
    layout.files = {{"SYSTEM.CNF", Testing::pattern(100, 1)},
                    {"DATA/A.BIN", Testing::pattern(50000, 2)}};
    layout.fillerSectors = 10;
    layout.audioTracks = {};
    Testing::BuiltImage image = Testing::buildImage(layout);
    if (c.withSheet && c.trackFile == nullptr) {
        layout.audioTracks = {30};
        image = Testing::buildImage(layout);
    }
    std::vector<std::uint8_t> bytes = image.bytes;
    if (c.keptBytes != 0) {
        bytes.resize(c.keptBytes > 0 ? static_cast<std::size_t>(c.keptBytes)
                                     : bytes.size() - static_cast<std::size_t>(-c.keptBytes));
    }
    Testing::writeFile(at("game.bin"), bytes);
    std::string sheet = image.cueSheet("game.bin");
    if (c.trackFile != nullptr) {
        sheet += std::string("FILE \"") + c.trackFile +
                 "\" BINARY\r\n  TRACK 02 AUDIO\r\n    INDEX 00 00:00:00\r\n"
                 "    INDEX 01 00:02:00\r\n";
        if (c.trackFileSectors != 0)
            Testing::writeFile(at(c.trackFile),
                               std::vector<std::uint8_t>(c.trackFileSectors * 2352));
    }
    if (c.withSheet) Testing::writeText(at("game.cue"), sheet);
    const int status = runApart(OSTRAK_IMAGETOOL, "verify game.bin");
    EXPECT_EQ(status, c.findings.empty() ? 0 : 1) << out_ << err_;
    for (const std::string& finding : c.findings)
        EXPECT_NE(err_.find(finding), std::string::npos) << finding << "\n" << err_;
    if (c.findings.empty()) {
        EXPECT_EQ(err_, "");
    }
    EXPECT_EQ(out_.find("imagetool:"), std::string::npos) << out_;
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageToolCuts, ::testing::ValuesIn(cutCases),
                         [](const ::testing::TestParamInfo<CutCase>& info) {
                             return testName(info.param.name);
                         });

// A rebuild into another folder copies the audio files the sheet names beside the new
// image, named as the new sheet names them, so that the sheet opens from its folder
// (cd-info reads its tracks); a failed rebuild leaves nothing under a final name.
TEST_F(DiscImageToolTest, RebuildIntoAnotherFolderTakesTheTrackFilesAlong) {
    Testing::ImageLayout layout;
    layout.files = {{"SYSTEM.CNF", Testing::pattern(100, 1)},
                    {"DATA/A.BIN", Testing::pattern(5000, 2)}};
    const Testing::BuiltImage image = Testing::buildImage(layout);
    std::filesystem::create_directories(at("disc/audio"));
    Testing::writeFile(at("disc/game.bin"), image.bytes);
    const std::vector<std::uint8_t> track2 = Testing::pattern(300 * 2352, 5);
    const std::vector<std::uint8_t> track3 = Testing::pattern(200 * 2352, 6);
    Testing::writeFile(at("disc/track02.bin"), track2);
    Testing::writeFile(at("disc/audio/track03.bin"), track3);
    Testing::writeText(at("disc/game.cue"),
                       image.cueSheet("game.bin") +
                           "FILE \"track02.bin\" BINARY\r\n  TRACK 02 AUDIO\r\n"
                           "    INDEX 01 00:00:00\r\n"
                           "FILE \"audio/track03.bin\" BINARY\r\n  TRACK 03 AUDIO\r\n"
                           "    INDEX 01 00:00:00\r\n");
    Testing::writeFile(at("new.bin"), Testing::pattern(9000, 3));

    EXPECT_EQ(
        runApart(OSTRAK_IMAGETOOL, "rebuild disc/game.cue out/new.bin -r 'DATA\\A.BIN' new.bin"), 0)
        << out_ << err_;
    EXPECT_TRUE(Testing::readFile(at("out/track02.bin")) == track2);
    EXPECT_TRUE(Testing::readFile(at("out/track03.bin")) == track3);
    const std::string sheet = slurp(at("out/new.cue"));
    EXPECT_NE(sheet.find("FILE \"new.bin\" BINARY"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("FILE \"track02.bin\" BINARY"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("FILE \"track03.bin\" BINARY"), std::string::npos) << sheet;
    EXPECT_FALSE(std::filesystem::exists(at("out/~new.tmp")));
    EXPECT_EQ(runApart(OSTRAK_IMAGETOOL, "verify out/new.cue"), 0) << out_ << err_;
    if (Testing::haveTool("cd-info")) {
        const std::string tracks = Testing::run(
            "cd-info --no-header --no-device-info --cue-file '" + at("out/new.cue") + "'");
        EXPECT_NE(tracks.find("  3: "), std::string::npos) << tracks;
    }

    // Into the image's own folder nothing is copied over itself; a failure there (the
    // replacement is gone) leaves no output at all.
    EXPECT_EQ(runApart(OSTRAK_IMAGETOOL, "rebuild disc/game.cue disc/again.bin"), 0) << err_;
    EXPECT_TRUE(Testing::readFile(at("disc/track02.bin")) == track2);
    EXPECT_TRUE(Testing::readFile(at("disc/track03.bin")) == track3);
    EXPECT_EQ(runApart(OSTRAK_IMAGETOOL,
                       "rebuild disc/game.cue failed/new.bin -r 'DATA\\A.BIN' gone.bin"),
              1);
    EXPECT_FALSE(std::filesystem::exists(at("failed")));

    // Two track files of one name cannot both go beside the new image; one file named
    // twice is copied once.
    const std::string twice = image.cueSheet("game.bin") +
                              "FILE \"track02.bin\" BINARY\r\n  TRACK 02 AUDIO\r\n"
                              "    INDEX 01 00:00:00\r\n"
                              "FILE \"track02.bin\" BINARY\r\n  TRACK 03 AUDIO\r\n"
                              "    INDEX 01 00:02:00\r\n";
    Testing::writeText(at("disc/twice.cue"), twice);
    EXPECT_EQ(runApart(OSTRAK_IMAGETOOL, "rebuild disc/twice.cue twice/new.bin"), 0) << err_;
    EXPECT_TRUE(Testing::readFile(at("twice/track02.bin")) == track2);
    Testing::writeFile(at("disc/audio/track02.bin"), track3);
    std::string clash = twice;
    clash.replace(clash.rfind("track02.bin"), 11, "audio/track02.bin");
    Testing::writeText(at("disc/clash.cue"), clash);
    EXPECT_EQ(runApart(OSTRAK_IMAGETOOL, "rebuild disc/clash.cue clash/new.bin"), 1);
    EXPECT_NE(err_.find("the name track02.bin is taken there"), std::string::npos) << err_;
    EXPECT_FALSE(std::filesystem::exists(at("clash")));
}

// extract-all writes into FOLDER\~new.tmp and moves each file into place once all
// are written; a file of the volume that would land on the image is refused first.
TEST_F(DiscImageToolTest, ExtractAllWritesAsideAndNeverOverAnInput) {
    Testing::ImageLayout layout;
    layout.files = {{"SYSTEM.CNF", Testing::pattern(100, 1)},
                    {"DATA/A.BIN", Testing::pattern(5000, 2)}};
    const Testing::BuiltImage image = Testing::buildImage(layout);
    Testing::writeFile(at("SYSTEM.CNF"), image.bytes);  // the data file
    Testing::writeText(at("game.cue"), image.cueSheet("SYSTEM.CNF"));

    EXPECT_EQ(runApart(OSTRAK_IMAGETOOL, "extract-all game.cue ."), 1) << out_ << err_;
    EXPECT_NE(err_.find("is the image's data file under another name"), std::string::npos) << err_;
    EXPECT_TRUE(Testing::readFile(at("SYSTEM.CNF")) == image.bytes);
    EXPECT_FALSE(std::filesystem::exists(at("DATA")));
    EXPECT_FALSE(std::filesystem::exists(at("~new.tmp")));

    Testing::writeFile(at("out/DATA/A.BIN"), Testing::pattern(10, 9));  // an earlier run's
    EXPECT_EQ(runApart(OSTRAK_IMAGETOOL, "extract-all game.cue out"), 0) << out_ << err_;
    EXPECT_TRUE(Testing::readFile(at("out/SYSTEM.CNF")) == layout.files[0].data);
    EXPECT_TRUE(Testing::readFile(at("out/DATA/A.BIN")) == layout.files[1].data);
    EXPECT_FALSE(std::filesystem::exists(at("out/~new.tmp")));
}

}  // namespace
}  // namespace Ostrak
