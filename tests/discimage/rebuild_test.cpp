// SPDX-License-Identifier: MIT
// Extraction, planned replacement and rebuilds, checked by reopening the rebuilt
// images and comparing their sectors with the originals. Images are built, opened
// and rebuilt in memory. The cases about files work in a folder of their own: the
// sheet written beside a rebuilt image, an image rewritten in its own file, the
// system's copy between files, files held open, outputs that are the input under
// another name, extraction into a file, replacements read from files and the
// progress a rebuild to a path prints; one of them ties the bytes a rebuild writes
// to a path to those it gives in memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>

#include "core/byte_order.h"
#include "core/errors.h"
#include "core/open_files.h"
#include "discimage/fileiso.h"
#include "discimage/sector_buffer.h"
#include "platform/console.h"
#include "platform/file.h"
#include "tests/support/files.h"
#include "tests/support/image_folder.h"
#include "tests/support/memory_disc.h"

namespace Ostrak {
namespace {

using Testing::BuiltImage;
using Testing::extracted;
using Testing::ImageLayout;
using Testing::inMemory;
using Testing::MemoryRebuild;
using Testing::rebuildInMemory;

ImageLayout ps1Layout() {
    ImageLayout layout;
    layout.files = {
        {"SYSTEM.CNF", Testing::pattern(100, 1)},  {"MOVIE/INTRO.STR", {}, 5},
        {"DATA/A.BIN", Testing::pattern(5000, 2)}, {"DATA/SUB/B.BIN", Testing::pattern(70000, 3)},
        {"DATA/GONE.PCM", {}, 0, true, 123456},    {"ZLAST.DAT", Testing::pattern(3000, 5)},
    };
    layout.audioTracks = {40, 20};
    return layout;
}

// The same files in an image of kind (0 PS1, 1 PS2, 2 PSP): on 2048-byte sectors a
// PSS movie takes the XA stream's place, and no audio follows.
ImageLayout layoutOfKind(std::uint32_t kind) {
    ImageLayout layout = ps1Layout();
    layout.kind = kind;
    if (kind == 0) return layout;
    layout.systemId = kind == 2 ? "PSP GAME" : "PLAYSTATION";
    layout.files[1] = {"MOVIE/INTRO.PSS", Testing::pattern(9000, 6)};
    layout.audioTracks.clear();
    return layout;
}

const String noMessage("");

const std::uint8_t* sector(const std::vector<std::uint8_t>& bytes, std::uint32_t lba) {
    return bytes.data() + std::size_t{lba} * 2352;
}

// Sector lba of before, moved to newLba of after: its bytes under a new header.
void expectMoved(const std::vector<std::uint8_t>& before, std::uint32_t lba,
                 const std::vector<std::uint8_t>& after, std::uint32_t newLba) {
    ASSERT_LE((std::size_t{newLba} + 1) * 2352, after.size()) << newLba;
    std::vector<std::uint8_t> expected(sector(before, lba), sector(before, lba) + 2352);
    const std::uint32_t header = lbaToHeader(newLba);
    std::memcpy(expected.data() + 12, &header, 4);
    EXPECT_EQ(0, std::memcmp(expected.data(), sector(after, newLba), 2352))
        << lba << " -> " << newLba;
}

// Images in memory, rebuilt into memory.
class DiscRebuildTest : public testing::Test {
protected:
    void SetUp() override { errorRecord = ErrorRecord(); }
    void TearDown() override { errorRecord = ErrorRecord(); }
};

TEST_F(DiscRebuildTest, GrowingOneFileMovesLaterFilesAndAudio) {
    const BuiltImage image = Testing::buildImage(ps1Layout());
    FileIso iso(inMemory(image.bytes), kImagePs1);
    ASSERT_EQ(errorRecord.code, 0u);
    const std::vector<std::uint8_t> grown = Testing::pattern(6200, 9);
    std::vector<std::uint64_t> before;
    for (std::uint32_t i = 0; i < iso.entryCount(); ++i)
        before.push_back(iso.placement(i).destOffset);
    ASSERT_TRUE(iso.replaceFile("DATA\\A.BIN", grown.data(), 0, 6200));
    EXPECT_EQ(iso.sizeDelta(), 2352);
    for (std::uint32_t i = 0; i < iso.entryCount(); ++i) {
        const bool later = iso.entry(i).offset > iso.entry(2).offset;
        EXPECT_EQ(iso.placement(i).destOffset, before[i] + (later ? 2352 : 0)) << i;
    }
    const MemoryRebuild rebuilt = rebuildInMemory(iso);
    ASSERT_TRUE(rebuilt.ok) << errorRecord.code;

    const std::vector<std::uint8_t>& original = image.bytes;
    const std::vector<std::uint8_t>& out = rebuilt.bytes;
    ASSERT_EQ(out.size(), original.size() + 2352);
    FileIso result(inMemory(out), kImagePs1);
    ASSERT_EQ(errorRecord.code, 0u);
    EXPECT_EQ(result.fileSize("DATA\\A.BIN"), 6200u);
    EXPECT_EQ(result.fileLba("DATA\\A.BIN"), image.file("DATA\\A.BIN").lba);
    EXPECT_EQ(extracted(result, "DATA\\A.BIN"), grown);
    for (const char* name : {"DATA\\SUB\\B.BIN", "ZLAST.DAT"}) {
        SCOPED_TRACE(name);
        const auto& placed = image.file(name);
        EXPECT_EQ(result.fileLba(name), placed.lba + 1);
        EXPECT_EQ(extracted(result, name), extracted(iso, name));
        // Moved sectors are the same bytes under a new header.
        for (std::uint32_t s = 0; s < placed.sectors; ++s)
            expectMoved(original, placed.lba + s, out, placed.lba + s + 1);
    }
    // Files before the grown one stay where they were, sector for sector.
    const auto& cnf = image.file("SYSTEM.CNF");
    EXPECT_EQ(0, std::memcmp(sector(original, cnf.lba), sector(out, cnf.lba), 2352));
    // Audio follows unchanged, one sector later.
    EXPECT_EQ(0, std::memcmp(original.data() + std::size_t{image.dataSectors} * 2352,
                             out.data() + std::size_t{image.dataSectors + 1} * 2352,
                             original.size() - std::size_t{image.dataSectors} * 2352));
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
        {0, "DATA\\A.BIN", 6000, 3 * 2352, 6000, 0},  // same sector count: nothing moves
        {0, "DATA\\A.BIN", 2048, 2352, 2048, -2 * 2352},
        {0, "MOVIE\\INTRO.STR", 10000, 11760, 10240, 0},  // XA: whole raw sectors
        {0, "data\\a.bin", 6200, 4 * 2352, 6200, 2352},   // the name is taken in upper case
        {2, "DATA\\A.BIN", 1, 32768, 1, 0},               // a PSP file keeps its 32 KiB slot
        {2, "DATA\\A.BIN", 40000, 65536, 40000, 32768},
        {1, "DATA\\A.BIN", 6200, 8192, 6200, 2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.size));
        FileIso iso(inMemory(Testing::buildImage(layoutOfKind(c.kind)).bytes),
                    static_cast<ImageKind>(c.kind));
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
    FileIso iso(inMemory(Testing::buildImage(ps1Layout()).bytes), kImagePs1);
    ASSERT_EQ(errorRecord.code, 0u);
    FileBin out;
    EXPECT_FALSE(iso.extractFile(out, "data\\a.bin"));  // extraction is case-sensitive
    EXPECT_EQ(errorRecord.code, kIsoNoSuchName);
    EXPECT_STREQ(errorRecord.text.c_str(), "data\\a.bin");
    EXPECT_FALSE(iso.replaceFile("NOPE.BIN", Dir("x.bin"), 0, 10));
    EXPECT_EQ(errorRecord.code, kIsoNoSuchName);
    EXPECT_FALSE(iso.extractFile(out, 99));
    EXPECT_EQ(errorRecord.code, kIsoNoSuchId);
    EXPECT_EQ(errorRecord.argument, 99u);
    // moveAbsentFile ignores present rows and unknown names.
    const std::uint64_t end = iso.placement(iso.entryCount() - 1).destOffset;
    iso.moveAbsentFile("SYSTEM.CNF", 5);
    iso.moveAbsentFile("NOPE", 5);
    EXPECT_EQ(iso.placement(iso.entryCount() - 1).destOffset, end);
    iso.moveAbsentFile("DATA\\GONE.PCM", 77);
    EXPECT_EQ(iso.fileLba("DATA\\GONE.PCM"), 77u);
}

// A volume that starts inside its image (after a prefix of other data) rebuilds to
// the same bytes as the bare volume, wherever the new volume is placed; what the
// output holds before the new base stays as it was.
TEST_F(DiscRebuildTest, VolumesAwayFromTheImageStart) {
    struct Case {
        std::uint32_t kind;
        std::uint64_t base;
        std::uint64_t newBase;
    };
    for (const Case& c :
         {Case{0, 2 * 2352, 0}, Case{1, 3 * 2048, 0}, Case{1, 3 * 2048, 5000}, Case{1, 0, 2048}}) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.base) + " -> " +
                     std::to_string(c.newBase));
        const BuiltImage image = Testing::buildImage(layoutOfKind(c.kind));
        const ImageKind kind = c.kind == 0 ? kImagePs1 : kImagePs2;
        const std::vector<std::uint8_t> grown = Testing::pattern(5000 + 3 * 2048, 4);
        const auto grownSize = static_cast<std::uint32_t>(grown.size());

        // The reference: the same volume at the start of its own image.
        FileIso plain(inMemory(image.bytes), kind);
        ASSERT_EQ(errorRecord.code, 0u);
        ASSERT_TRUE(plain.replaceFile("DATA\\A.BIN", grown.data(), 0, grownSize));
        const MemoryRebuild expected = rebuildInMemory(plain);
        ASSERT_TRUE(expected.ok) << errorRecord.code;

        std::vector<std::uint8_t> wrapped(c.base, 0xA5);
        wrapped.insert(wrapped.end(), image.bytes.begin(), image.bytes.end());
        const std::vector<std::uint8_t> prefix(c.newBase, 0xEE);
        FileIso iso(inMemory(wrapped), kind, nullptr, c.base);
        ASSERT_EQ(errorRecord.code, 0u);
        ASSERT_EQ(iso.entryCount(), plain.entryCount());
        ASSERT_TRUE(iso.replaceFile("DATA\\A.BIN", grown.data(), 0, grownSize));
        EXPECT_EQ(iso.fileLba("ZLAST.DAT"), plain.fileLba("ZLAST.DAT"));
        const MemoryRebuild rebuilt = rebuildInMemory(iso, c.newBase, prefix);
        ASSERT_TRUE(rebuilt.ok) << errorRecord.code;

        const std::vector<std::uint8_t>& out = rebuilt.bytes;
        ASSERT_EQ(out.size(), c.newBase + expected.bytes.size());
        EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), out.begin()));
        // Raw sectors are numbered by their place in the image, so the PS1 volume is
        // moved to the image start, where it carries the numbers the bare volume has.
        EXPECT_TRUE(std::equal(expected.bytes.begin(), expected.bytes.end(),
                               out.begin() + static_cast<std::ptrdiff_t>(c.newBase)));
        if (c.kind != 0) {
            FileIso result(inMemory(out), kind, nullptr, c.newBase);
            ASSERT_EQ(errorRecord.code, 0u);
            EXPECT_EQ(extracted(result, "DATA\\A.BIN"), grown);
        }
    }
}

TEST_F(DiscRebuildTest, UdfEntriesVolumeSizeAndAnchorFollow) {
    ImageLayout layout = layoutOfKind(1);
    layout.udf = true;
    const BuiltImage image = Testing::buildImage(layout);
    FileIso iso(inMemory(image.bytes), kImagePs2);
    ASSERT_EQ(errorRecord.code, 0u);
    ASSERT_TRUE(iso.udfPresent());
    const std::vector<std::uint8_t> grown = Testing::pattern(5000 + 3 * 2048, 4);
    ASSERT_TRUE(
        iso.replaceFile("DATA\\A.BIN", grown.data(), 0, static_cast<std::uint32_t>(grown.size())));
    const MemoryRebuild rebuilt = rebuildInMemory(iso);
    ASSERT_TRUE(rebuilt.ok) << errorRecord.code;
    const std::vector<std::uint8_t>& out = rebuilt.bytes;
    auto u32 = [&](std::size_t at) { return readLe32(&out[at]); };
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
    FileIso result(inMemory(out), kImagePs2);
    ASSERT_EQ(errorRecord.code, 0u);
    EXPECT_EQ(extracted(result, "DATA\\A.BIN"), grown);
}

// Without a sheet the data track of a raw image ends at its last sector with a sync;
// the audio after it is carried along. An image of audio alone holds no volume.
TEST_F(DiscRebuildTest, BareImageWithTrailingAudio) {
    ImageLayout layout = ps1Layout();
    layout.audioTracks = {300};
    const BuiltImage image = Testing::buildImage(layout);
    FileIso iso(inMemory(image.bytes), kImagePs1);
    ASSERT_EQ(errorRecord.code, 0u);
    EXPECT_EQ(iso.isoEnd(), std::uint64_t{image.dataSectors} * 2352);
    const MemoryRebuild rebuilt = rebuildInMemory(iso);
    ASSERT_TRUE(rebuilt.ok) << errorRecord.code;
    EXPECT_EQ(rebuilt.bytes.size(), image.bytes.size());

    FileIso none(inMemory(std::vector<std::uint8_t>(3 * 2352 + 100, 0xDD), "audio.bin"), kImagePs1);
    EXPECT_EQ(errorRecord.code, kIsoNotPs1);
}

// Images and rebuilds in files of a folder of the test's own.
class DiscRebuildFileTest : public Testing::FolderTest {
protected:
    // Rebuilds the plan of onFile into the file out at newBase, out holding prefix
    // first, and the same plan of inMemory into memory over the same bytes: the two
    // images are the same bytes, and the file keeps the prefix.
    void expectSameImage(FileIso& onFile, FileIso& inMemory, const std::string& out,
                         std::uint64_t newBase, const std::vector<std::uint8_t>& prefix) {
        if (!prefix.empty()) {
            ASSERT_TRUE(Testing::writeFile(at(out), prefix));
        }
        ASSERT_TRUE(onFile.rebuild(dir(out), newBase, false, 0, 0, noMessage, noMessage))
            << errorRecord.code;
        const MemoryRebuild memory = rebuildInMemory(inMemory, newBase, prefix);
        ASSERT_TRUE(memory.ok) << errorRecord.code;
        EXPECT_TRUE(memory.committed);
        const std::vector<std::uint8_t> written = Testing::readFile(at(out));
        ASSERT_EQ(written.size(), memory.bytes.size());
        EXPECT_TRUE(written == memory.bytes);
        EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), written.begin()));
    }
    std::string textOf(const std::string& name) {
        const std::vector<std::uint8_t> bytes = Testing::readFile(at(name));
        return std::string(bytes.begin(), bytes.end());
    }
};

// A rebuild to a path writes the image a rebuild into memory gives, and then, for a
// PS1 image, the sheet of the new image beside it: its tracks moved with the data
// track, or a single track for an image that had no sheet.
TEST_F(DiscRebuildFileTest, APathGetsTheImageOfAMemoryRebuildAndItsSheet) {
    {
        SCOPED_TRACE("an image with its sheet, one file grown by a sector");
        const BuiltImage image = Testing::buildImage(ps1Layout());
        FileIso onFile(store(image, "game", true), kImagePs1);
        ASSERT_EQ(errorRecord.code, 0u);
        FileIso memory(inMemory(image.bytes), kImagePs1);
        ASSERT_EQ(errorRecord.code, 0u);
        const std::vector<std::uint8_t> grown = Testing::pattern(6200, 9);
        const std::uint32_t track0 = onFile.track(0).lba;
        for (FileIso* iso : {&onFile, &memory})
            ASSERT_TRUE(iso->replaceFile("DATA\\A.BIN", grown.data(), 0, 6200));
        EXPECT_EQ(onFile.track(0).lba, track0 + 1);
        ASSERT_NO_FATAL_FAILURE(expectSameImage(onFile, memory, "out.bin", 0, {}));
        // The sheet names the new image and moves the times by one frame.
        const std::string cue = textOf("out.cue");
        EXPECT_EQ(cue.rfind("FILE \"out.bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n", 0), 0u) << cue;
        char moved[16];
        lbaToMsfText(image.trackStarts[1] + 1 - 150, moved);
        EXPECT_NE(cue.find(std::string("INDEX 01 ") + moved + "\r\n"), std::string::npos) << cue;
        EXPECT_NE(cue.find("PREGAP 00:02:00\r\n"), std::string::npos);
        FileIso result(dir("out.cue"), kImagePs1);
        ASSERT_EQ(errorRecord.code, 0u);
        EXPECT_EQ(extracted(result, "DATA\\A.BIN"), grown);
        EXPECT_EQ(result.fileLba("ZLAST.DAT"), image.file("ZLAST.DAT").lba + 1);
    }
    {
        SCOPED_TRACE("a bare image with trailing audio");
        ImageLayout layout = ps1Layout();
        layout.audioTracks = {300};
        const BuiltImage image = Testing::buildImage(layout);
        FileIso onFile(store(image, "bare", false), kImagePs1);
        ASSERT_EQ(errorRecord.code, 0u);
        FileIso memory(inMemory(image.bytes), kImagePs1);
        ASSERT_EQ(errorRecord.code, 0u);
        ASSERT_NO_FATAL_FAILURE(expectSameImage(onFile, memory, "bare-out.bin", 0, {}));
        EXPECT_EQ(
            textOf("bare-out.cue"),
            "FILE \"bare-out.bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n");
    }
    {
        SCOPED_TRACE("a PS2 volume inside its file, written after a prefix");
        const BuiltImage image = Testing::buildImage(layoutOfKind(1));
        std::vector<std::uint8_t> wrapped(3 * 2048, 0xA5);
        wrapped.insert(wrapped.end(), image.bytes.begin(), image.bytes.end());
        ASSERT_TRUE(Testing::writeFile(at("wrapped.bin"), wrapped));
        FileIso onFile(dir("wrapped.bin"), kImagePs2, nullptr, 3 * 2048);
        ASSERT_EQ(errorRecord.code, 0u);
        FileIso memory(inMemory(wrapped), kImagePs2, nullptr, 3 * 2048);
        ASSERT_EQ(errorRecord.code, 0u);
        const std::vector<std::uint8_t> grown = Testing::pattern(5000 + 3 * 2048, 4);
        for (FileIso* iso : {&onFile, &memory}) {
            ASSERT_TRUE(iso->replaceFile("DATA\\A.BIN", grown.data(), 0,
                                         static_cast<std::uint32_t>(grown.size())));
        }
        ASSERT_NO_FATAL_FAILURE(expectSameImage(onFile, memory, "ps2-out.bin", 5000,
                                                std::vector<std::uint8_t>(5000, 0xEE)));
        EXPECT_FALSE(std::filesystem::exists(at("ps2-out.cue")));
    }
}

TEST_F(DiscRebuildFileTest, LargeFilesAreExtractedInChunksIntoBuffersFilesAndRanges) {
    // More sectors than one rebuild chunk (896), with a part sector at the end.
    ImageLayout layout = ps1Layout();
    const std::vector<std::uint8_t> big = Testing::pattern(2048 * 2000 + 777, 9);
    layout.files.push_back({"BIG.DAT", big});
    FileIso iso(inMemory(Testing::buildImage(layout).bytes), kImagePs1);
    ASSERT_EQ(errorRecord.code, 0u);
    EXPECT_TRUE(extracted(iso, "BIG.DAT") == big);

    // Into a file at an offset, around bytes that stay: each kind of row.
    for (const char* name : {"BIG.DAT", "DATA\\A.BIN", "MOVIE\\INTRO.STR"}) {
        SCOPED_TRACE(name);
        const std::vector<std::uint8_t> whole = extracted(iso, name);
        ASSERT_TRUE(Testing::writeFile(at("slots.bin"), std::vector<std::uint8_t>(5000000, 0xEE)));
        std::uint32_t size = 0;
        ASSERT_TRUE(iso.extractFileTo(name, dir("slots.bin"), 1000, size));
        EXPECT_EQ(size, whole.size());
        std::vector<std::uint8_t> expected(5000000, 0xEE);
        std::copy(whole.begin(), whole.end(), expected.begin() + 1000);
        EXPECT_TRUE(Testing::readFile(at("slots.bin")) == expected);
    }
    std::uint32_t size = 0;
    EXPECT_FALSE(iso.extractFileTo("NOPE.BIN", dir("slots.bin"), 0, size));
    EXPECT_EQ(errorRecord.code, kIsoNoSuchName);

    // Ranges appended to what a buffer holds: inside one sector, across sectors and
    // chunks, up to the end, empty; then past the end, refused with nothing added.
    struct Range {
        const char* name;
        std::uint64_t pos;
        std::uint32_t length;
    };
    const std::uint32_t bigSize = static_cast<std::uint32_t>(big.size());
    const Range ranges[] = {
        {"BIG.DAT", 100, 50},        {"BIG.DAT", 2000, 100},  {"BIG.DAT", 4096, 2048 * 900},
        {"BIG.DAT", 1, bigSize - 1}, {"BIG.DAT", bigSize, 0}, {"MOVIE\\INTRO.STR", 3000, 5000},
    };
    for (const Range& range : ranges) {
        SCOPED_TRACE(testing::Message() << range.name << " " << range.pos << "+" << range.length);
        const std::vector<std::uint8_t> whole = extracted(iso, range.name);
        Buffer out(reinterpret_cast<const std::uint8_t*>("ab"), 2);
        ASSERT_TRUE(iso.extractFileRange(range.name, range.pos, range.length, out));
        std::vector<std::uint8_t> expected{'a', 'b'};
        expected.insert(expected.end(), whole.begin() + static_cast<std::ptrdiff_t>(range.pos),
                        whole.begin() + static_cast<std::ptrdiff_t>(range.pos + range.length));
        EXPECT_TRUE(std::vector<std::uint8_t>(out.data(), out.data() + out.size()) == expected);
    }
    for (const Range& range : {Range{"BIG.DAT", bigSize - 10, 11}, Range{"BIG.DAT", bigSize + 1, 0},
                               Range{"MOVIE\\INTRO.STR", 0, 0xFFFFFFFFu}}) {
        Buffer out;
        EXPECT_FALSE(iso.extractFileRange(range.name, range.pos, range.length, out));
        EXPECT_EQ(errorRecord.code, kFileReadPosition);
        EXPECT_EQ(out.size(), 0u);
    }
    Buffer out;
    EXPECT_FALSE(iso.extractFileRange("NOPE.BIN", 0, 1, out));
    EXPECT_EQ(errorRecord.code, kIsoNoSuchName);
}

TEST_F(DiscRebuildFileTest, UnmovedSectorsCopiedByTheSystemOrByTheLoopAlike) {
    const BuiltImage image = Testing::buildImage(ps1Layout());
    const Dir stored = store(image, "game", true);
    std::vector<std::vector<std::uint8_t>> outputs;
    for (const bool forced : {false, true}) {
        Platform::forceCopyLoop(forced);
        FileIso iso(stored, kImagePs1);
        ASSERT_EQ(errorRecord.code, 0u);
        // A.BIN keeps its size: the rows after it do not move.
        Testing::writeFile(at("a.bin"), Testing::pattern(5000, 8));
        ASSERT_TRUE(iso.replaceFile("DATA\\A.BIN", dir("a.bin"), 0, 5000));
        const bool built = iso.rebuild(dir("out.bin"), 0, false, 0, 0, noMessage, noMessage);
        Platform::forceCopyLoop(false);
        ASSERT_TRUE(built);
        outputs.push_back(Testing::readFile(at("out.bin")));
    }
    EXPECT_TRUE(outputs[0] == outputs[1]);
    for (const auto& placed : image.files) {
        if (placed.path == "DATA\\A.BIN" || placed.sectors == 0) continue;
        SCOPED_TRACE(placed.path);
        const std::size_t from = std::size_t{placed.lba} * 2352;
        EXPECT_EQ(0, std::memcmp(image.bytes.data() + from, outputs[0].data() + from,
                                 std::size_t{placed.sectors} * 2352));
    }
    EXPECT_EQ(extracted(*std::make_unique<FileIso>(dir("out.bin"), kImagePs1), "DATA\\A.BIN"),
              Testing::pattern(5000, 8));
}

// Files replaced by their own content, read from files while the image is written.
TEST_F(DiscRebuildFileTest, FilesReplacedByThemselvesRebuildBitIdentical) {
    const BuiltImage image = Testing::buildImage(ps1Layout());
    FileIso iso(inMemory(image.bytes), kImagePs1);
    ASSERT_EQ(errorRecord.code, 0u);
    for (std::uint32_t i = 0; i < iso.fileCount(); ++i) {
        if (iso.entry(i).isXa) continue;
        FileBin out;
        ASSERT_TRUE(iso.extractFile(out, i));
        const std::vector<std::uint8_t> content(out.data(), out.data() + out.bufferSize());
        ASSERT_TRUE(Testing::writeFile(at("file" + std::to_string(i)), content));
        ASSERT_TRUE(iso.replaceFile(iso.entry(i).path.c_str(), dir("file" + std::to_string(i)), 0,
                                    static_cast<std::uint32_t>(content.size())));
    }
    EXPECT_EQ(iso.sizeDelta(), 0);
    const MemoryRebuild rebuilt = rebuildInMemory(iso);
    ASSERT_TRUE(rebuilt.ok) << errorRecord.code;
    ASSERT_EQ(rebuilt.bytes.size(), image.bytes.size());
    for (const auto& placed : image.files) {
        SCOPED_TRACE(placed.path);
        const std::size_t from = std::size_t{placed.lba} * 2352;
        EXPECT_EQ(0, std::memcmp(image.bytes.data() + from, rebuilt.bytes.data() + from,
                                 std::size_t{placed.sectors} * 2352));
    }
}

// The progress line a rebuild to a path prints (a rebuild into memory tells its
// progress to a function instead).
TEST_F(DiscRebuildFileTest, ProgressValuesStrictlyIncrease) {
    ImageLayout layout = ps1Layout();
    for (int i = 0; i < 30; ++i)
        layout.files.push_back({"P" + std::to_string(i) + ".BIN", Testing::pattern(20000, i)});
    FileIso iso(inMemory(Testing::buildImage(layout).bytes), kImagePs1);
    ASSERT_EQ(errorRecord.code, 0u);
    ::testing::internal::CaptureStdout();
    const bool ok =
        iso.rebuild(dir("out.bin"), 0, true, 0, 48, String("\rWriting "), String("\rEcriture "));
    const std::string output = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ok);
    const std::regex number(R"(\((\d+) %\))");
    int last = 0;
    int count = 0;
    for (auto it = std::sregex_iterator(output.begin(), output.end(), number);
         it != std::sregex_iterator(); ++it) {
        const int value = std::stoi((*it)[1]);
        EXPECT_GT(value, last);
        last = value;
        ++count;
    }
    EXPECT_GT(count, 5);
    EXPECT_EQ(last, 48);
}

TEST_F(DiscRebuildFileTest, InPlaceEqualsRebuildToANewFile) {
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
        ASSERT_TRUE(inPlace ? iso.rebuildInPlace()
                            : iso.rebuild(dir("out.bin"), 0, false, 0, 0, noMessage, noMessage))
            << errorRecord.code;
    }
    EXPECT_EQ(Testing::readFile(at("self.bin")), Testing::readFile(at("out.bin")));
    FileIso result(dir("self.cue"), kImagePs1);
    ASSERT_EQ(errorRecord.code, 0u);
    EXPECT_EQ(extracted(result, "DATA\\A.BIN"), bigger);
    EXPECT_EQ(extracted(result, "ZLAST.DAT"), smaller);
}

// The owner of a run gives the image and the sink one OpenFiles object: the reads
// and the writes share it, the files stay held after the rebuild until the owner
// lets the object go, and the image equals the one written to a path.
TEST_F(DiscRebuildFileTest, AnOwnersOpenFilesServeTheImageAndTheSink) {
    const BuiltImage image = Testing::buildImage(ps1Layout());
    const Dir cue = store(image, "game", true);
    const std::vector<std::uint8_t> bigger = Testing::pattern(9000, 7);
    FileIso byPath(cue, kImagePs1);
    ASSERT_TRUE(byPath.replaceFile("DATA\\A.BIN", bigger.data(), 0, 9000));
    ASSERT_TRUE(byPath.rebuild(dir("path.bin"), 0, false, 0, 0, noMessage, noMessage));
    {
        FileIo::OpenFiles held;
        FileIso iso(cue, kImagePs1);
        ASSERT_EQ(errorRecord.code, 0u);
        iso.keepFilesOpenIn(&held);
        ASSERT_TRUE(iso.replaceFile("DATA\\A.BIN", bigger.data(), 0, 9000));
        FileSink sink(dir("held.bin"), &held);
        ASSERT_TRUE(iso.rebuild(sink, 0)) << errorRecord.code;
        for (const char* name : {"game.bin", "held.bin"}) {
            Platform::File other;
            EXPECT_FALSE(other.open(at(name).c_str(), Platform::OpenMode::Read, false)) << name;
        }
        iso.keepFilesOpenIn(nullptr);
    }
    Platform::File other;
    EXPECT_TRUE(other.open(at("held.bin").c_str(), Platform::OpenMode::Read, false));
    other.close();
    EXPECT_EQ(Testing::readFile(at("held.bin")), Testing::readFile(at("path.bin")));
}

TEST_F(DiscRebuildFileTest, SectorWithoutSyncFailsTheRebuildBeforeTheSheet) {
    BuiltImage image = Testing::buildImage(ps1Layout());
    const std::size_t broken = std::size_t{image.file("MOVIE\\INTRO.STR").lba + 2} * 2352 + 4;
    image.bytes[broken] = 0;
    const Dir stored = store(image, "game", true);
    FileIso iso(stored, kImagePs1);
    ASSERT_EQ(errorRecord.code, 0u);
    // SYSTEM.CNF grows by a sector, so the broken sector moves and is renumbered.
    Testing::writeFile(at("system.cnf"), Testing::pattern(3000, 7));
    ASSERT_TRUE(iso.replaceFile("SYSTEM.CNF", dir("system.cnf"), 0, 3000));
    // The rebuild reports the error and waits for Enter: give it an empty input.
    Platform::ConsoleCapture console;
    Platform::setConsoleCapture(&console);
    EXPECT_FALSE(iso.rebuild(dir("out.bin"), 0, false, 0, 0, noMessage, noMessage));
    Platform::setConsoleCapture(nullptr);
    EXPECT_EQ(errorRecord.domain, ErrorDomain::Iso);
    EXPECT_EQ(errorRecord.code, kIsoNotPs1);
    EXPECT_FALSE(std::filesystem::exists(at("out.cue")));

    // Into memory the same: the writer goes on to the end and keeps its first
    // failure, and the image is never committed.
    FileIso inMemory(
        std::make_unique<MemoryImage>(dir("memory.bin"), image.bytes.data(), image.bytes.size()),
        kImagePs1);
    ASSERT_EQ(errorRecord.code, 0u);
    ASSERT_TRUE(inMemory.replaceFile("SYSTEM.CNF", dir("system.cnf"), 0, 3000));
    MemorySink sink(dir("sink.bin"));
    Platform::setConsoleCapture(&console);
    EXPECT_FALSE(inMemory.rebuild(sink, 0));
    Platform::setConsoleCapture(nullptr);
    EXPECT_EQ(errorRecord.domain, ErrorDomain::Iso);
    EXPECT_EQ(errorRecord.code, kIsoNotPs1);
    EXPECT_FALSE(sink.committed());
    EXPECT_GE(sink.bytes().size(), image.bytes.size());

    // Where nothing moves, the system copies the sectors as they are, the broken one
    // included.
    FileIso unmoved(stored, kImagePs1);
    ASSERT_TRUE(unmoved.rebuild(dir("same.bin"), 0, false, 0, 0, noMessage, noMessage));
    const std::vector<std::uint8_t> same = Testing::readFile(at("same.bin"));
    const Testing::PlacedFile& movie = image.file("MOVIE\\INTRO.STR");
    const std::size_t from = std::size_t{movie.lba} * 2352;
    const std::size_t length = std::size_t{movie.sectors} * 2352;
    ASSERT_GE(same.size(), from + length);
    EXPECT_EQ(0, std::memcmp(same.data() + from, image.bytes.data() + from, length));
    EXPECT_EQ(same[broken], 0);
}

// Real discs hold sectors that no directory record names (files read by sector
// number) and records that share one extent (hard links). The cases start from the
// usual layout and rewrite records. The tables write each plan into memory over
// stale bytes, and in one row in place, in the image's own file.
class DiscSharedSectorsTest : public Testing::FolderTest {
protected:
    // Points the record of name (in folder) at the extent and length given.
    static void pointRecord(BuiltImage& image, const std::string& folder, const std::string& name,
                            std::uint32_t extent, std::uint32_t length) {
        const std::size_t record = Testing::recordOf(image, image.folders.at(folder), name);
        Testing::setU32Both(image.bytes, record + 2, extent);
        Testing::setU32Both(image.bytes, record + 10, length);
    }
    // The volume of image to plan on: in memory, or in its own file with its sheet.
    std::unique_ptr<FileIso> open(const BuiltImage& image, bool inPlace) {
        if (!inPlace) return std::make_unique<FileIso>(inMemory(image.bytes), kImagePs1);
        return std::make_unique<FileIso>(store(image, "self", true), kImagePs1);
    }
    // The image iso's plan gives: written into memory over bytes of its own size
    // that it must all replace, or in place; empty when the rebuild fails.
    std::vector<std::uint8_t> rebuilt(std::unique_ptr<FileIso> iso, bool inPlace) {
        if (inPlace) {
            const bool ok = iso->rebuildInPlace();
            EXPECT_TRUE(ok) << errorRecord.code;
            iso.reset();
            return ok ? Testing::readFile(at("self.bin")) : std::vector<std::uint8_t>();
        }
        const std::vector<std::uint8_t> stale(iso->imageFileSize(), 0xEE);
        const MemoryRebuild result = rebuildInMemory(*iso, 0, stale);
        EXPECT_TRUE(result.ok) << errorRecord.code;
        return result.ok ? result.bytes : std::vector<std::uint8_t>();
    }
};

TEST_F(DiscSharedSectorsTest, UncoveredSectorsMoveWithTheNextRow) {
    // B.BIN keeps 35 sectors but its record names 3: 32 sectors belong to no record.
    BuiltImage image = Testing::buildImage(ps1Layout());
    const auto& b = image.file("DATA\\SUB\\B.BIN");
    pointRecord(image, "DATA\\SUB", "B.BIN;1", b.lba, 3 * 2048);
    const std::uint32_t gapFirst = b.lba + 3;
    const std::uint32_t gapEnd = b.lba + b.sectors;
    const std::vector<std::uint8_t> grown = Testing::pattern(5 * 2048, 9);
    struct Case {
        const char* name;
        const char* replaced;  // grown by 2 sectors, or none
        bool inPlace;
        std::uint32_t shift;  // sectors the gap moves
    };
    const Case cases[] = {
        {"nothing replaced", nullptr, false, 0},
        {"a row before the gap grows", "DATA\\A.BIN", false, 2},
        {"the row just before the gap grows", "DATA\\SUB\\B.BIN", false, 2},
        {"in place", "DATA\\A.BIN", true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<FileIso> iso = open(image, c.inPlace);
        ASSERT_EQ(errorRecord.code, 0u);
        const std::uint32_t oldSectors =
            c.replaced == nullptr ? 0 : (iso->fileSize(c.replaced) + 2047) / 2048;
        if (c.replaced != nullptr) {
            const auto size = static_cast<std::uint32_t>((oldSectors + 2) * 2048);
            ASSERT_TRUE(iso->replaceFile(c.replaced, grown.data(), 0,
                                         std::min<std::uint32_t>(size, 5 * 2048)));
            ASSERT_EQ(iso->sizeDelta(), static_cast<std::int32_t>(c.shift * 2352));
        }
        const std::vector<std::uint8_t> out = rebuilt(std::move(iso), c.inPlace);
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(Testing::checkSectors(out, image.dataSectors + c.shift), "");
        for (std::uint32_t lba = gapFirst; lba < gapEnd; ++lba)
            expectMoved(image.bytes, lba, out, lba + c.shift);
        if (c.replaced == nullptr) {
            // Sector for sector the same user data, the directories included.
            ASSERT_EQ(out.size(), image.bytes.size());
            for (std::uint32_t lba = 0; lba < image.dataSectors; ++lba) {
                ASSERT_EQ(0,
                          std::memcmp(sector(out, lba) + 24, sector(image.bytes, lba) + 24, 2048))
                    << lba;
            }
        }
    }
}

TEST_F(DiscSharedSectorsTest, RecordsSharingAnExtentMoveAsOneBlock) {
    ImageLayout layout = ps1Layout();
    layout.files.insert(layout.files.begin() + 3, {"DATA/LINK.BIN", Testing::pattern(3000, 6)});
    BuiltImage image = Testing::buildImage(layout);
    const auto& a = image.file("DATA\\A.BIN");
    pointRecord(image, "DATA", "LINK.BIN;1", a.lba, 5000);
    const std::vector<std::uint8_t> oldA = Testing::pattern(5000, 2);
    const std::vector<std::uint8_t> fresh = Testing::pattern(9000, 9);
    const std::vector<std::uint8_t> last = Testing::pattern(3000, 5);
    struct Case {
        const char* name;
        const char* replaced;
        bool inPlace;
        bool linked;  // A.BIN and LINK.BIN still share their extent afterwards
    };
    const Case cases[] = {
        {"a row before them grows", "SYSTEM.CNF", false, true},
        {"the link is replaced", "DATA\\LINK.BIN", false, false},
        {"the first of them is replaced", "DATA\\A.BIN", false, false},
        {"the link is replaced in place", "DATA\\LINK.BIN", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<FileIso> iso = open(image, c.inPlace);
        ASSERT_EQ(errorRecord.code, 0u);
        ASSERT_TRUE(iso->replaceFile(c.replaced, fresh.data(), 0, 9000));
        const std::int32_t delta = iso->sizeDelta();
        const std::vector<std::uint8_t> out = rebuilt(std::move(iso), c.inPlace);
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(Testing::checkSectors(out, image.dataSectors + delta / 2352), "");
        // An image rewritten in place is read back through its rewritten sheet.
        const std::unique_ptr<FileIso> result =
            c.inPlace ? std::make_unique<FileIso>(dir("self.cue"), kImagePs1)
                      : std::make_unique<FileIso>(inMemory(out), kImagePs1);
        ASSERT_EQ(errorRecord.code, 0u);
        const std::string replaced = c.replaced;
        EXPECT_EQ(extracted(*result, "DATA\\A.BIN"), replaced == "DATA\\A.BIN" ? fresh : oldA);
        EXPECT_EQ(extracted(*result, "DATA\\LINK.BIN"),
                  replaced == "DATA\\LINK.BIN" ? fresh : oldA);
        EXPECT_EQ(extracted(*result, "ZLAST.DAT"), last);
        EXPECT_EQ(result->fileLba("DATA\\A.BIN") == result->fileLba("DATA\\LINK.BIN"), c.linked);
    }
}

TEST_F(DiscSharedSectorsTest, SharedUdfEntryRefusedBeforeWriting) {
    // On a UDF volume both records of a hard link reach one file entry, which cannot
    // point at two extents; without UDF the replaced record gets its own extent.
    for (bool udf : {true, false}) {
        SCOPED_TRACE(udf ? "UDF" : "ISO 9660 only");
        ImageLayout layout;
        layout.kind = 1;
        layout.udf = udf;
        layout.files = {{"A.BIN", Testing::pattern(5000, 1)}, {"B.BIN", Testing::pattern(3000, 2)}};
        BuiltImage image = Testing::buildImage(layout);
        pointRecord(image, "", "B.BIN;1", image.file("A.BIN").lba, 5000);
        FileIso iso(inMemory(image.bytes), kImagePs2);
        ASSERT_EQ(errorRecord.code, 0u);
        const std::vector<std::uint8_t> fresh = Testing::pattern(7000, 3);
        ASSERT_TRUE(iso.replaceFile("B.BIN", fresh.data(), 0, 7000));
        const MemoryRebuild rebuilt = rebuildInMemory(iso);
        if (udf) {
            EXPECT_FALSE(rebuilt.ok);
            EXPECT_EQ(errorRecord.domain, ErrorDomain::Iso);
            EXPECT_EQ(errorRecord.code, kIsoSharedData);
            EXPECT_EQ(std::string(errorRecord.text.c_str()), "B.BIN");
            EXPECT_TRUE(rebuilt.bytes.empty());
            EXPECT_FALSE(rebuilt.committed);
            continue;
        }
        ASSERT_TRUE(rebuilt.ok) << errorRecord.code;
        FileIso result(inMemory(rebuilt.bytes), kImagePs2);
        ASSERT_EQ(errorRecord.code, 0u);
        EXPECT_EQ(extracted(result, "A.BIN"), Testing::pattern(5000, 1));
        EXPECT_EQ(extracted(result, "B.BIN"), fresh);
    }
}

TEST_F(DiscSharedSectorsTest, OutputThatIsTheInputUnderAnotherName) {
    const BuiltImage image = Testing::buildImage(ps1Layout());
    store(image, "game", true);
    std::filesystem::create_directories(at("sub"));
    std::filesystem::create_hard_link(at("game.bin"), at("link.bin"));
    const std::vector<std::uint8_t> grown = Testing::pattern(9000, 9);
    for (const std::string& spelling : {at("./game.bin"), at("sub/../game.bin"), at("link.bin"),
                                        std::filesystem::absolute(at("game.bin")).string()}) {
        SCOPED_TRACE(spelling);
        FileIso iso(dir("game.cue"), kImagePs1);
        ASSERT_EQ(errorRecord.code, 0u);
        ASSERT_TRUE(iso.replaceFile("DATA\\A.BIN", grown.data(), 0, 9000));
        EXPECT_FALSE(iso.rebuild(Dir(spelling.c_str(), false, kPathFile), 0, false, 0, 0, noMessage,
                                 noMessage));
        EXPECT_EQ(errorRecord.domain, ErrorDomain::Files);
        EXPECT_EQ(errorRecord.code, kFileOpen);
        EXPECT_EQ(Testing::readFile(at("game.bin")), image.bytes);
    }
}

TEST_F(DiscSharedSectorsTest, SystemAreaReachesPastTheDirectories) {
    // An empty file recorded at extent 0 leaves the descriptors where they are; a file
    // with data there is not a volume.
    for (std::uint32_t length : {0u, 2048u}) {
        SCOPED_TRACE(length);
        ImageLayout layout = ps1Layout();
        layout.files.push_back({"EMPTY.DAT", {}});
        BuiltImage image = Testing::buildImage(layout);
        pointRecord(image, "", "EMPTY.DAT;1", 0, length);
        FileIso iso(inMemory(image.bytes), kImagePs1);
        if (length != 0) {
            EXPECT_EQ(errorRecord.domain, ErrorDomain::Iso);
            EXPECT_EQ(errorRecord.code, kIsoNotPs1);
            continue;
        }
        ASSERT_EQ(errorRecord.code, 0u);
        const std::vector<std::uint8_t> grown = Testing::pattern(9000, 9);
        ASSERT_TRUE(iso.replaceFile("DATA\\A.BIN", grown.data(), 0, 9000));
        const MemoryRebuild rebuilt = rebuildInMemory(iso);
        ASSERT_TRUE(rebuilt.ok) << errorRecord.code;
        EXPECT_EQ(Testing::checkSectors(rebuilt.bytes, image.dataSectors + 2), "");
        FileIso result(inMemory(rebuilt.bytes), kImagePs1);
        ASSERT_EQ(errorRecord.code, 0u);
        EXPECT_EQ(extracted(result, "DATA\\A.BIN"), grown);
        EXPECT_EQ(result.fileSize("EMPTY.DAT"), 0u);
        EXPECT_TRUE(result.hasFile("EMPTY.DAT"));
    }
}

}  // namespace
}  // namespace Ostrak
