// Extraction, planned replacement and rebuilds, checked by reopening the written
// images and comparing their sectors with the originals.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "core/errors.h"
#include "discimage/fileiso.h"
#include "discimage/sector_buffer.h"
#include "test_folder.h"

namespace Ostrak {
namespace {

using Testing::BuiltImage;
using Testing::ImageLayout;
using Testing::text;

ImageLayout ps1Layout() {
    ImageLayout layout;
    layout.files = {
        {"SYSTEM.CNF", Testing::pattern(100, 1)},
        {"MOVIE/INTRO.STR", {}, 5},
        {"DATA/A.BIN", Testing::pattern(5000, 2)},
        {"DATA/SUB/B.BIN", Testing::pattern(70000, 3)},
        {"DATA/GONE.PCM", {}, 0, true, 123456},
        {"ZLAST.DAT", Testing::pattern(3000, 5)},
    };
    layout.audioTracks = {40, 20};
    return layout;
}

const String noMessage("");

class DiscRebuildTest : public Testing::FolderTest {
protected:
    std::vector<std::uint8_t> extract(FileIso& iso, const char* name) {
        FileBin out;
        EXPECT_TRUE(iso.extractFile(out, name)) << name << " " << errorRecord.code;
        return std::vector<std::uint8_t>(out.data(), out.data() + out.bufferSize());
    }
    const std::uint8_t* sector(const std::vector<std::uint8_t>& bytes, std::uint32_t lba) {
        return bytes.data() + std::size_t{lba} * 2352;
    }
};

TEST_F(DiscRebuildTest, GrowingOneFileMovesLaterFilesAndTracks) {
    const BuiltImage image = Testing::buildImage(ps1Layout());
    FileIso iso(store(image, "game", true), kImagePs1);
    ASSERT_EQ(errorRecord.code, 0u);
    const std::vector<std::uint8_t> grown = Testing::pattern(6200, 9);
    std::vector<std::uint64_t> before;
    for (std::uint32_t i = 0; i < iso.entryCount(); ++i) before.push_back(iso.placement(i).destOffset);
    const std::uint32_t track0 = iso.track(0).lba;
    ASSERT_TRUE(iso.replaceFile("DATA\\A.BIN", grown.data(), 0, 6200));
    EXPECT_EQ(iso.sizeDelta(), 2352);
    EXPECT_EQ(iso.track(0).lba, track0 + 1);
    for (std::uint32_t i = 0; i < iso.entryCount(); ++i) {
        const bool later = iso.entry(i).offset > iso.entry(2).offset;
        EXPECT_EQ(iso.placement(i).destOffset, before[i] + (later ? 2352 : 0)) << i;
    }
    ASSERT_TRUE(iso.rebuild(dir("out.bin"), 0, false, 0, 0, noMessage, noMessage)) << errorRecord.code;

    const std::vector<std::uint8_t> original = image.bytes;
    const std::vector<std::uint8_t> rebuilt = Testing::readFile(at("out.bin"));
    EXPECT_EQ(rebuilt.size(), original.size() + 2352);
    FileIso result(dir("out.cue"), kImagePs1);
    ASSERT_EQ(errorRecord.code, 0u);
    EXPECT_EQ(result.fileSize("DATA\\A.BIN"), 6200u);
    EXPECT_EQ(result.fileLba("DATA\\A.BIN"), image.file("DATA\\A.BIN").lba);
    EXPECT_EQ(extract(result, "DATA\\A.BIN"), grown);
    for (const char* name : {"DATA\\SUB\\B.BIN", "ZLAST.DAT"}) {
        SCOPED_TRACE(name);
        const auto& placed = image.file(name);
        EXPECT_EQ(result.fileLba(name), placed.lba + 1);
        EXPECT_EQ(extract(result, name), extract(iso, name));
        // Moved sectors are the same bytes under a new header.
        for (std::uint32_t s = 0; s < placed.sectors; ++s) {
            std::vector<std::uint8_t> expected(sector(original, placed.lba + s), sector(original, placed.lba + s) + 2352);
            const std::uint32_t header = lbaToHeader(placed.lba + s + 1);
            std::memcpy(expected.data() + 12, &header, 4);
            ASSERT_EQ(0, std::memcmp(expected.data(), sector(rebuilt, placed.lba + s + 1), 2352)) << s;
        }
    }
    // Files before the grown one stay where they were, sector for sector.
    const auto& cnf = image.file("SYSTEM.CNF");
    EXPECT_EQ(0, std::memcmp(sector(original, cnf.lba), sector(rebuilt, cnf.lba), 2352));
    // Audio follows unchanged; the sheet names the new image and moves the times by one frame.
    EXPECT_EQ(0, std::memcmp(original.data() + std::size_t{image.dataSectors} * 2352,
                             rebuilt.data() + std::size_t{image.dataSectors + 1} * 2352,
                             original.size() - std::size_t{image.dataSectors} * 2352));
    const std::string cue = Testing::text(Dir()) + std::string(reinterpret_cast<const char*>(Testing::readFile(at("out.cue")).data()),
                                                               Testing::readFile(at("out.cue")).size());
    EXPECT_EQ(cue.rfind("FILE \"out.bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n", 0), 0u) << cue;
    char moved[16];
    lbaToMsfText(image.trackStarts[1] + 1 - 150, moved);
    EXPECT_NE(cue.find(std::string("INDEX 01 ") + moved + "\r\n"), std::string::npos) << cue;
    EXPECT_NE(cue.find("PREGAP 00:02:00\r\n"), std::string::npos);
}

TEST_F(DiscRebuildTest, ReplacementSizesByKindAndRow) {
    struct Case {
        std::uint32_t kind;
        const char* name;
        std::uint32_t size;
        std::uint32_t sizeInImage;
        std::uint32_t dataLength;
        std::int32_t delta;
    };
    const Case cases[] = {
        {0, "DATA\\A.BIN", 6000, 3 * 2352, 6000, 0},          // same sector count: nothing moves
        {0, "DATA\\A.BIN", 2048, 2352, 2048, -2 * 2352},
        {0, "MOVIE\\INTRO.STR", 10000, 11760, 10240, 0},      // XA: whole raw sectors
        {0, "data\\a.bin", 6200, 4 * 2352, 6200, 2352},       // the name is taken in upper case
        {2, "DATA\\A.BIN", 1, 32768, 1, 0},                   // a PSP file keeps its 32 KiB slot
        {2, "DATA\\A.BIN", 40000, 65536, 40000, 32768},
        {1, "DATA\\A.BIN", 6200, 8192, 6200, 2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.size));
        ImageLayout layout = ps1Layout();
        layout.kind = c.kind;
        layout.systemId = c.kind == 2 ? "PSP GAME" : "PLAYSTATION";
        if (c.kind != 0) {
            layout.files[1] = {"MOVIE/INTRO.PSS", Testing::pattern(9000, 6)};
            layout.audioTracks.clear();
        }
        FileIso iso(store(Testing::buildImage(layout), "game", c.kind == 0), static_cast<ImageKind>(c.kind));
        ASSERT_EQ(errorRecord.code, 0u);
        const std::vector<std::uint8_t> data(c.size, 0x5A);
        ASSERT_TRUE(iso.replaceFile(c.name, data.data(), 0, c.size));
        std::uint32_t row = 0;
        while (!iso.placement(row).hasNewContent()) ++row;
        EXPECT_EQ(iso.placement(row).sizeInImage, c.sizeInImage);
        EXPECT_EQ(iso.placement(row).dataLength, c.dataLength);
        EXPECT_EQ(iso.sizeDelta(), c.delta);
    }
}

TEST_F(DiscRebuildTest, NamesAndRowsThatDoNotExist) {
    FileIso iso(store(Testing::buildImage(ps1Layout()), "game", true), kImagePs1);
    ASSERT_EQ(errorRecord.code, 0u);
    FileBin out;
    EXPECT_FALSE(iso.extractFile(out, "data\\a.bin"));  // extraction is case-sensitive
    EXPECT_EQ(errorRecord.code, 5u);
    EXPECT_STREQ(errorRecord.text.c_str(), "data\\a.bin");
    EXPECT_FALSE(iso.replaceFile("NOPE.BIN", Dir("x.bin"), 0, 10));
    EXPECT_EQ(errorRecord.code, 5u);
    EXPECT_FALSE(iso.extractFile(out, 99));
    EXPECT_EQ(errorRecord.code, 6u);
    EXPECT_EQ(errorRecord.argument, 99u);
    // moveAbsentFile ignores present rows and unknown names.
    const std::uint64_t end = iso.placement(iso.entryCount() - 1).destOffset;
    iso.moveAbsentFile("SYSTEM.CNF", 5);
    iso.moveAbsentFile("NOPE", 5);
    EXPECT_EQ(iso.placement(iso.entryCount() - 1).destOffset, end);
    iso.moveAbsentFile("DATA\\GONE.PCM", 77);
    EXPECT_EQ(iso.fileLba("DATA\\GONE.PCM"), 77u);
}

TEST_F(DiscRebuildTest, FilesReplacedByThemselvesRebuildBitIdentical) {
    const BuiltImage image = Testing::buildImage(ps1Layout());
    FileIso iso(store(image, "game", true), kImagePs1);
    ASSERT_EQ(errorRecord.code, 0u);
    std::vector<std::vector<std::uint8_t>> contents;
    for (std::uint32_t i = 0; i < iso.fileCount(); ++i) {
        if (iso.entry(i).isXa) continue;
        FileBin out;
        ASSERT_TRUE(iso.extractFile(out, i));
        contents.emplace_back(out.data(), out.data() + out.bufferSize());
        Testing::writeFile(at("file" + std::to_string(i)), contents.back());
        ASSERT_TRUE(iso.replaceFile(iso.entry(i).path.c_str(), dir("file" + std::to_string(i)), 0,
                                    static_cast<std::uint32_t>(contents.back().size())));
    }
    EXPECT_EQ(iso.sizeDelta(), 0);
    ASSERT_TRUE(iso.rebuild(dir("same.bin"), 0, false, 0, 0, noMessage, noMessage));
    const std::vector<std::uint8_t> rebuilt = Testing::readFile(at("same.bin"));
    ASSERT_EQ(rebuilt.size(), image.bytes.size());
    for (const auto& placed : image.files) {
        SCOPED_TRACE(placed.path);
        const std::size_t from = std::size_t{placed.lba} * 2352;
        EXPECT_EQ(0, std::memcmp(image.bytes.data() + from, rebuilt.data() + from, std::size_t{placed.sectors} * 2352));
    }
}

TEST_F(DiscRebuildTest, ProgressValuesStrictlyIncrease) {
    ImageLayout layout = ps1Layout();
    for (int i = 0; i < 30; ++i) layout.files.push_back({"P" + std::to_string(i) + ".BIN", Testing::pattern(20000, i)});
    FileIso iso(store(Testing::buildImage(layout), "game", true), kImagePs1);
    ASSERT_EQ(errorRecord.code, 0u);
    ::testing::internal::CaptureStdout();
    const bool ok = iso.rebuild(dir("out.bin"), 0, true, 0, 48, String("\rWriting "), String("\rEcriture "));
    const std::string output = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ok);
    const std::regex number(R"(\((\d+) %\))");
    int last = 0;
    int count = 0;
    for (auto it = std::sregex_iterator(output.begin(), output.end(), number); it != std::sregex_iterator(); ++it) {
        const int value = std::stoi((*it)[1]);
        EXPECT_GT(value, last);
        last = value;
        ++count;
    }
    EXPECT_GT(count, 5);
    EXPECT_EQ(last, 48);
}

TEST_F(DiscRebuildTest, InPlaceEqualsRebuildToANewFile) {
    // B.BIN spans several transfer chunks, so moving it towards the end of its own
    // file needs the chunks in backward order.
    ImageLayout layout = ps1Layout();
    layout.files[3].data = Testing::pattern(2003 * 2048 - 100, 3);
    const BuiltImage image = Testing::buildImage(layout);
    const Dir cue = store(image, "game", true);
    std::filesystem::copy_file(at("game.bin"), at("self.bin"));
    Testing::writeText(at("self.cue"), image.cueSheet("self.bin"));
    const std::vector<std::uint8_t> bigger = Testing::pattern(9000, 7);
    const std::vector<std::uint8_t> smaller = Testing::pattern(1000, 8);
    for (bool inPlace : {false, true}) {
        FileIso iso(inPlace ? dir("self.cue") : cue, kImagePs1);
        ASSERT_EQ(errorRecord.code, 0u);
        ASSERT_TRUE(iso.replaceFile("DATA\\A.BIN", bigger.data(), 0, 9000));
        ASSERT_TRUE(iso.replaceFile("ZLAST.DAT", smaller.data(), 0, 1000));
        ASSERT_TRUE(inPlace ? iso.rebuildInPlace() : iso.rebuild(dir("out.bin"), 0, false, 0, 0, noMessage, noMessage))
            << errorRecord.code;
    }
    EXPECT_EQ(Testing::readFile(at("self.bin")), Testing::readFile(at("out.bin")));
    FileIso result(dir("self.cue"), kImagePs1);
    ASSERT_EQ(errorRecord.code, 0u);
    EXPECT_EQ(extract(result, "DATA\\A.BIN"), bigger);
    EXPECT_EQ(extract(result, "ZLAST.DAT"), smaller);
}

TEST_F(DiscRebuildTest, BareImageWithTrailingAudio) {
    ImageLayout layout = ps1Layout();
    layout.audioTracks = {300};
    const BuiltImage image = Testing::buildImage(layout);
    FileIso iso(store(image, "bare", false), kImagePs1);
    ASSERT_EQ(errorRecord.code, 0u);
    EXPECT_EQ(iso.isoEnd(), std::uint64_t{image.dataSectors} * 2352);
    ASSERT_TRUE(iso.rebuild(dir("out.bin"), 0, false, 0, 0, noMessage, noMessage));
    const std::vector<std::uint8_t> sheet = Testing::readFile(at("out.cue"));
    EXPECT_EQ(std::string(sheet.begin(), sheet.end()),
              "FILE \"out.bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n");
    EXPECT_EQ(Testing::readFile(at("out.bin")).size(), image.bytes.size());

    std::vector<std::uint8_t> audioOnly(3 * 2352 + 100, 0xDD);
    Testing::writeFile(at("audio.bin"), audioOnly);
    FileIso none(dir("audio.bin"), kImagePs1);
    EXPECT_EQ(errorRecord.code, 1u);
}

TEST_F(DiscRebuildTest, SectorWithoutSyncFailsTheRebuildBeforeTheSheet) {
    BuiltImage image = Testing::buildImage(ps1Layout());
    image.bytes[std::size_t{image.file("MOVIE\\INTRO.STR").lba + 2} * 2352 + 4] = 0;
    FileIso iso(store(image, "game", true), kImagePs1);
    ASSERT_EQ(errorRecord.code, 0u);
    // The rebuild reports the error and waits for Enter: give it an empty input.
    Testing::writeText(at("enter.txt"), "");
    ASSERT_NE(std::freopen(at("enter.txt").c_str(), "r", stdin), nullptr);
    EXPECT_FALSE(iso.rebuild(dir("out.bin"), 0, false, 0, 0, noMessage, noMessage));
    EXPECT_EQ(errorRecord.domain, ErrorDomain::Iso);
    EXPECT_EQ(errorRecord.code, 1u);
    EXPECT_FALSE(std::filesystem::exists(at("out.cue")));
}

// A volume that starts inside its file (after a prefix of other data) rebuilds to
// the same bytes as the bare volume, wherever the new volume is placed in its file;
// what the output file holds before the new base stays as it was.
TEST_F(DiscRebuildTest, VolumesAwayFromTheFileStart) {
    struct Case {
        std::uint32_t kind;
        std::uint64_t base;
        std::uint64_t newBase;
    };
    for (const Case& c : {Case{0, 2 * 2352, 0}, Case{1, 3 * 2048, 0}, Case{1, 3 * 2048, 5000}, Case{1, 0, 2048}}) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.base) + " -> " + std::to_string(c.newBase));
        ImageLayout layout = ps1Layout();
        layout.kind = c.kind;
        layout.audioTracks.clear();
        if (c.kind != 0) layout.files[1] = {"MOVIE/INTRO.PSS", Testing::pattern(9000, 6)};
        const BuiltImage image = Testing::buildImage(layout);
        const ImageKind kind = c.kind == 0 ? kImagePs1 : kImagePs2;
        const std::vector<std::uint8_t> grown = Testing::pattern(5000 + 3 * 2048, 4);
        const auto grownSize = static_cast<std::uint32_t>(grown.size());

        // The reference: the same volume at the start of its own file.
        FileIso plain(store(image, "plain", false), kind);
        ASSERT_EQ(errorRecord.code, 0u);
        ASSERT_TRUE(plain.replaceFile("DATA\\A.BIN", grown.data(), 0, grownSize));
        ASSERT_TRUE(plain.rebuild(dir("plain-out.bin"), 0, false, 0, 0, noMessage, noMessage)) << errorRecord.code;
        const std::vector<std::uint8_t> expected = Testing::readFile(at("plain-out.bin"));

        std::vector<std::uint8_t> wrapped(c.base, 0xA5);
        wrapped.insert(wrapped.end(), image.bytes.begin(), image.bytes.end());
        Testing::writeFile(at("wrapped.bin"), wrapped);
        const std::vector<std::uint8_t> prefix(c.newBase, 0xEE);
        Testing::writeFile(at("out.bin"), prefix);
        FileIso iso(dir("wrapped.bin"), kind, nullptr, c.base);
        ASSERT_EQ(errorRecord.code, 0u);
        ASSERT_EQ(iso.entryCount(), plain.entryCount());
        ASSERT_TRUE(iso.replaceFile("DATA\\A.BIN", grown.data(), 0, grownSize));
        EXPECT_EQ(iso.fileLba("ZLAST.DAT"), plain.fileLba("ZLAST.DAT"));
        ASSERT_TRUE(iso.rebuild(dir("out.bin"), c.newBase, false, 0, 0, noMessage, noMessage)) << errorRecord.code;

        std::vector<std::uint8_t> out = Testing::readFile(at("out.bin"));
        ASSERT_EQ(out.size(), c.newBase + expected.size());
        EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), out.begin()));
        out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(c.newBase));
        // Raw sectors are numbered by their place in the file, so the PS1 volume is
        // moved to the file start, where it carries the numbers the bare volume has.
        EXPECT_EQ(out, expected);
        if (c.kind != 0) {
            FileIso result(dir("out.bin"), kind, nullptr, c.newBase);
            ASSERT_EQ(errorRecord.code, 0u);
            EXPECT_EQ(extract(result, "DATA\\A.BIN"), grown);
        }
    }
}

TEST_F(DiscRebuildTest, UdfEntriesVolumeSizeAndAnchorFollow) {
    ImageLayout layout = ps1Layout();
    layout.kind = 1;
    layout.udf = true;
    layout.audioTracks.clear();
    layout.files[1] = {"MOVIE/INTRO.PSS", Testing::pattern(9000, 6)};
    const BuiltImage image = Testing::buildImage(layout);
    FileIso iso(store(image, "udf", false), kImagePs2);
    ASSERT_EQ(errorRecord.code, 0u);
    ASSERT_TRUE(iso.udfPresent());
    const std::vector<std::uint8_t> grown = Testing::pattern(5000 + 3 * 2048, 4);
    ASSERT_TRUE(iso.replaceFile("DATA\\A.BIN", grown.data(), 0, static_cast<std::uint32_t>(grown.size())));
    ASSERT_TRUE(iso.rebuild(dir("out.iso"), 0, false, 0, 0, noMessage, noMessage)) << errorRecord.code;
    const std::vector<std::uint8_t> out = Testing::readFile(at("out.iso"));
    auto u32 = [&](std::size_t at) {
        return out[at] | out[at + 1] << 8 | out[at + 2] << 16 | static_cast<std::uint32_t>(out[at + 3]) << 24;
    };
    const std::uint32_t newSectors = image.dataSectors + 3;
    EXPECT_EQ(u32(16 * 2048 + 80), newSectors);
    // The file after A.BIN moved by three sectors in its UDF file entry too.
    const auto& b = image.file("DATA\\SUB\\B.BIN");
    bool found = false;
    for (std::uint32_t lba = 258; lba < 258 + image.files.size(); ++lba) {
        const std::size_t fe = std::size_t{lba} * 2048;
        if (u32(fe + 56) == b.dataLength) {
            EXPECT_EQ(u32(fe + 312), b.lba + 3 - 257);
            found = true;
        }
        if (u32(fe + 56) == grown.size()) {
            EXPECT_EQ(u32(fe + 64), 6u);
        }
    }
    EXPECT_TRUE(found);
    // The anchor sits in the last sector of the new volume, naming its own place.
    ASSERT_EQ(out.size() % 32768, 0u);
    const std::size_t anchor = out.size() - 2048;
    EXPECT_EQ(u32(anchor), 0x00020002u);
    EXPECT_EQ(u32(anchor + 12), (image.dataSectors - 1) + (out.size() - image.bytes.size()) / 2048);
    FileIso result(dir("out.iso"), kImagePs2);
    ASSERT_EQ(errorRecord.code, 0u);
    EXPECT_EQ(extract(result, "DATA\\A.BIN"), grown);
}

}  // namespace
}  // namespace Ostrak
