// SPDX-License-Identifier: MIT
// Images written by the library read back by tools no one here wrote (bchunk,
// iso-read, cd-info), and volumes made by genisoimage read by the library, with
// iso-info as the judge. Each test is skipped when a tool is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "core/errors.h"
#include "discimage/fileiso.h"
#include "oracle_tools.h"
#include "tests/support/files.h"
#include "tests/support/image_folder.h"

namespace Ostrak {
namespace {

using Testing::haveTool;
using Testing::run;

// cd-info's track list: track number -> LSN of the audio tracks.
std::map<int, long> audioTracks(const std::string& cue) {
    // Asks cd-info for the track list of the sheet, with its header, device, disc mode and
    // analysis output turned off.
    const std::string listing =
        run("cd-info --no-header --no-device-info --no-disc-mode --no-analyze --cue-file '" + cue +
            "'");
    // Matches only the track lines marked audio, so the data track is left out. The capture groups
    // are the track number and the LSN column.
    const std::regex line(R"(^\s*(\d+): \d+:\d+:\d+\s+(\d+) audio)");
    std::map<int, long> tracks;
    std::istringstream lines(listing);
    for (std::string text; std::getline(lines, text);) {
        std::smatch match;
        if (std::regex_search(text, match, line)) tracks[std::stoi(match[1])] = std::stol(match[2]);
    }
    return tracks;
}

class DiscOracleTest : public Testing::FolderTest {};

TEST_F(DiscOracleTest, RebuiltImageReadByOtherTools) {
    // The test needs all three tools, so it skips if any one of them is missing.
    if (!haveTool("bchunk") || !haveTool("iso-read") || !haveTool("cd-info"))
        GTEST_SKIP() << "tools missing";
    Testing::ImageLayout layout;
    layout.files = {
        {"SYSTEM.CNF", Testing::pattern(100, 1)},
        {"DATA/GROW.BIN", Testing::pattern(5000, 2)},
        {"DATA/SUB/SHRINK.BIN", Testing::pattern(70000, 3)},
        {"DATA/SUB/KEEP.BIN", Testing::pattern(9000, 4)},
        {"LAST.DAT", Testing::pattern(4096, 5)},
    };
    layout.audioTracks = {200, 100, 50};
    const Testing::BuiltImage image = Testing::buildImage(layout);
    const Dir cue = store(image, "game", true);
    std::map<std::string, std::vector<std::uint8_t>> planned;
    for (const auto& file : layout.files) planned[file.path] = file.data;
    // GROW.BIN goes from ceil(5000/2048) = 3 sectors to ceil(19336/2048) = 10. SHRINK.BIN goes
    // from ceil(70000/2048) = 35 sectors to ceil(10000/2048) = 5. The volume therefore ends 7 - 30
    // = -23 sectors away from where it ended before.
    planned["DATA/GROW.BIN"] = Testing::pattern(5000 + 7 * 2048, 6);  // 3 sectors -> 10
    planned["DATA/SUB/SHRINK.BIN"] = Testing::pattern(10000, 7);      // 35 sectors -> 5
    {
        // The braces end this object's life before bchunk and iso-read open the rebuilt image.
        FileIso iso(cue, kImagePs1);
        ASSERT_EQ(errorRecord.code, 0u);
        for (const char* name : {"DATA/GROW.BIN", "DATA/SUB/SHRINK.BIN"}) {
            std::string isoName = name;
            // The library's names use backslashes, while the planned names keep slashes for
            // iso-read.
            std::replace(isoName.begin(), isoName.end(), '/', '\\');
            // Each source file is named by its size, so the two replacements read from separate
            // files.
            Testing::writeFile(at(std::string("src") + std::to_string(planned[name].size())),
                               planned[name]);
            ASSERT_TRUE(iso.replaceFile(isoName.c_str(),
                                        dir("src" + std::to_string(planned[name].size())), 0,
                                        static_cast<std::uint32_t>(planned[name].size())));
        }
        // The change in size counts whole raw sectors: -23 * 2352 bytes.
        EXPECT_EQ(iso.sizeDelta(), (7 - 30) * 2352);
        ASSERT_TRUE(iso.rebuild(dir("out.bin"), 0, false, 0, 0, String(""), String("")))
            << errorRecord.code;
    }
    // bchunk splits out.bin along out.cue into files named track01.iso and onward. The data track
    // becomes an ISO file that iso-read can open.
    run("cd '" + folder_ + "' && bchunk out.bin out.cue track");
    for (const auto& [name, content] : planned) {
        SCOPED_TRACE(name);
        // Removing the earlier output stops a failed extraction from being judged against the last
        // file's bytes.
        std::filesystem::remove(at("extracted"));
        // ";1" is the ISO 9660 version suffix that iso-read expects in the path.
        run("iso-read -i '" + at("track01.iso") + "' -e '/" + name + ";1' -o '" + at("extracted") +
            "'");
        EXPECT_EQ(Testing::readFile(at("extracted")), content);
    }
    const auto before = audioTracks(at("game.cue"));
    const auto after = audioTracks(at("out.cue"));
    ASSERT_EQ(before.size(), 3u);
    ASSERT_EQ(after.size(), 3u);
    // The audio sits after the data track, so each track's LSN drops by the same 23 sectors the
    // data lost.
    for (const auto& [track, lsn] : before) EXPECT_EQ(after.at(track), lsn - 23) << track;
}

TEST_F(DiscOracleTest, GenisoimageVolumeMatchesIsoInfo) {
    if (!haveTool("genisoimage") || !haveTool("iso-info")) GTEST_SKIP() << "tools missing";
    // The files cover an empty file, a file one byte past two sectors, and one spread over many
    // sectors.
    std::filesystem::create_directories(at("tree/MOVIE/DEEP"));
    Testing::writeFile(at("tree/SYSTEM.CNF"), Testing::pattern(70, 1));
    Testing::writeFile(at("tree/MOVIE/INTRO.PSS"), Testing::pattern(300000, 2));
    Testing::writeFile(at("tree/MOVIE/DEEP/END.PSS"), Testing::pattern(4097, 3));
    Testing::writeFile(at("tree/EMPTY.DAT"), {});
    run("genisoimage -quiet -sysid PLAYSTATION -V GENISO -o '" + at("ps2.iso") + "' '" +
        at("tree") + "'");
    // The volume genisoimage writes has 2048-byte sectors, so it is opened as a PS2 image.
    FileIso iso(dir("ps2.iso"), kImagePs2);
    ASSERT_EQ(errorRecord.code, 0u);
    // iso-info -l: "/MOVIE/:" folder lines, then "- [LSN  nn]  size ... name" file lines.
    const std::string listing = run("iso-info --no-header -l -i '" + at("ps2.iso") + "'");
    // A folder line such as "/MOVIE/:" yields "/MOVIE/". The root is "/".
    const std::regex folderLine(R"(^(/.*):$)");
    const std::regex fileLine(R"(^\s*-\s+\[LSN\s+(\d+)\]\s+(\d+)\s.*\s(\S+)$)");
    std::map<std::string, std::pair<std::uint32_t, std::uint32_t>> expected;
    std::string folder;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_match(line, match, folderLine)) {
            // Dropping the leading slash turns "/MOVIE/" into "MOVIE/" and the root into "", so
            // joining the folder and the name gives a path relative to the root.
            folder = match[1].str().substr(1);
        } else if (std::regex_match(line, match, fileLine)) {
            std::string path = folder + match[3].str();
            std::replace(path.begin(), path.end(), '/', '\\');
            // The path is put in upper case with backslashes, so "MOVIE/INTRO.PSS" becomes
            // "MOVIE\INTRO.PSS". This matches the form of the library's entry paths.
            for (char& c : path) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            expected[path] = {static_cast<std::uint32_t>(std::stoul(match[1])),
                              static_cast<std::uint32_t>(std::stoul(match[2]))};
        }
    }
    // The four written files must all be found. Directory lines don't start with "-", so they
    // never match fileLine.
    ASSERT_EQ(expected.size(), 4u) << listing;
    std::map<std::string, std::pair<std::uint32_t, std::uint32_t>> actual;
    for (std::uint32_t i = 0; i < iso.fileCount(); ++i) {
        const IsoEntry& row = iso.entry(i);
        // A byte offset divided by 2048 gives the LSN that iso-info prints.
        actual[Testing::text(row.path)] = {static_cast<std::uint32_t>(row.offset / 2048),
                                           row.dataLength};
    }
    // The maps are equal only if both list the same paths, each with the same LSN and size.
    EXPECT_EQ(actual, expected);
}

}  // namespace
}  // namespace Ostrak
