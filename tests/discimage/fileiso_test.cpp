// SPDX-License-Identifier: MIT
// The volume model: opening images made by the test builder, the file table, the
// lookups and the listing, and hostile volumes.
#include "discimage/fileiso.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/byte_order.h"
#include "core/errors.h"
#include "discimage/sector_buffer.h"
#include "tests/support/files.h"
#include "tests/support/image_builder.h"
#include "tests/support/image_folder.h"
#include "tests/support/memory_disc.h"

namespace Ostrak {
namespace {

using Testing::BuiltImage;
using Testing::ImageLayout;
using Testing::LayoutFile;

ImageLayout ps1Layout() {
    ImageLayout layout;
    layout.files = {
        {"SYSTEM.CNF", Testing::pattern(100, 1)},  {"MOVIE/INTRO.STR", {}, 5},
        {"DATA/A.BIN", Testing::pattern(5000, 2)}, {"DATA/SUB/B.BIN", Testing::pattern(70000, 3)},
        {"DATA/GONE.PCM", {}, 0, true, 123456},    {"README.", Testing::pattern(10, 4)},
        {"ZLAST.DAT", Testing::pattern(3000, 5)},
    };
    layout.audioTracks = {40, 20};
    return layout;
}

class DiscImageTest : public Testing::FolderTest {};

using Testing::text;

TEST_F(DiscImageTest, Ps1FileTableFromCueSheet) {
    const BuiltImage image = Testing::buildImage(ps1Layout());
    FileIso iso(store(image, "game", true), kImagePs1);
    ASSERT_EQ(errorRecord.code, 0u) << errorRecord.code;
    // With a cue sheet the data track is in raw 2352-byte sectors, so the volume ends at
    // dataSectors × 2352, which is the end of the data track and not of the image file.
    EXPECT_EQ(iso.isoEnd(), std::uint64_t{image.dataSectors} * 2352);
    // Ordinary files by position, then the absent one, then the pseudo-rows.
    const char* order[] = {"SYSTEM.CNF",       "MOVIE\\INTRO.STR", "DATA\\A.BIN",
                           "DATA\\SUB\\B.BIN", "README",           "ZLAST.DAT",
                           "_iso_end",         "_extra_data",      "DATA\\GONE.PCM"};
    // Nine rows: the six files found on the volume, the _iso_end and _extra_data pseudo-rows, and
    // the absent GONE.PCM last.
    ASSERT_EQ(iso.entryCount(), 9u);
    for (std::uint32_t i = 0; i < 9; ++i) {
        EXPECT_EQ(text(iso.entry(i).path), order[i]) << i;
    }
    // fileCount counts only the six ordinary files; the pseudo-rows and the absent row come after
    // them.
    EXPECT_EQ(iso.fileCount(), 6u);
    const IsoEntry& a = iso.entry(2);
    EXPECT_EQ(a.offset, std::uint64_t{image.file("DATA\\A.BIN").lba} * 2352);
    EXPECT_EQ(a.dataLength, 5000u);
    // The 5000 bytes take ceil(5000 / 2048) = 3 sectors, and each sector occupies 2352 bytes in
    // the raw image, so 7056.
    EXPECT_EQ(a.sizeInImage, 3u * 2352);
    EXPECT_TRUE(iso.entry(1).isXa);
    EXPECT_FALSE(a.isXa);
    EXPECT_TRUE(iso.entry(8).isAbsent);
    EXPECT_TRUE(iso.entry(6).isIsoEnd);
    EXPECT_EQ(iso.entry(6).sizeInImage, 2u * 2352);
    EXPECT_TRUE(iso.entry(7).isExtraData);
    // _extra_data runs from the end of the volume to the end of the image file, which holds the
    // two audio tracks.
    EXPECT_EQ(iso.entry(7).offset + iso.entry(7).sizeInImage, image.bytes.size());
    EXPECT_EQ(iso.fileSize("DATA\\A.BIN"), 5000u);
    // Lookups match names exactly, so the lower-case spelling finds nothing and reports size 0.
    EXPECT_EQ(iso.fileSize("data\\a.bin"), 0u);
    EXPECT_EQ(iso.fileLba("DATA\\SUB\\B.BIN"), image.file("DATA\\SUB\\B.BIN").lba);
    EXPECT_TRUE(iso.hasFile("DATA\\GONE.PCM"));
    // An absent file is still known by name but has no size.
    EXPECT_EQ(iso.fileSize("DATA\\GONE.PCM"), 0u);
    ASSERT_EQ(iso.trackCount(), 2u);
    EXPECT_EQ(iso.track(0).lba, image.dataSectors - 150);
}

TEST_F(DiscImageTest, Ps1Listing) {
    const BuiltImage image = Testing::buildImage(ps1Layout());
    FileIso iso(store(image, "game", true), kImagePs1);
    ASSERT_EQ(errorRecord.code, 0u);
    String listing;
    const std::string text = iso.listFiles(listing).c_str();
    const auto hex = [](std::uint64_t v) {
        char buffer[24];
        std::snprintf(buffer, sizeof buffer, "0x%08llX", static_cast<unsigned long long>(v));
        return std::string(buffer);
    };
    const std::uint64_t first = std::uint64_t{image.file("SYSTEM.CNF").lba} * 2352;
    // rfind with position 0 is a starts-with test: the listing opens with its header, a blank
    // line, then an _iso_header row from 0 up to the first file.
    EXPECT_EQ(text.rfind("#File addr\t#File size\t#Data_mode\t#File name\r\n\r\n0x00000000\t" +
                             hex(first) + "\t2352\t\t_iso_header\r\n",
                         0),
              0u)
        << text;
    const auto& a = image.file("DATA\\A.BIN");
    // 0x00001388 is 5000, the file's byte length; an ordinary file is listed with the 2048 data
    // mode.
    EXPECT_NE(text.find(hex(a.lba * 2352ull) + "\t0x00001388\t2048\t\tDATA\\A.BIN\r\n"),
              std::string::npos);
    const auto& xa = image.file("MOVIE\\INTRO.STR");
    // An XA file is listed with its full raw size, 5 × 2352, and the mode 2352/XA.
    EXPECT_NE(text.find(hex(xa.lba * 2352ull) + "\t" + hex(5 * 2352) +
                        "\t2352/XA\t\tMOVIE\\INTRO.STR\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("\t2352\t\tDATA\\GONE.PCM (Absent)\r\n"), std::string::npos);
    EXPECT_NE(text.find("\t2352\t\t_iso_end\r\n"), std::string::npos);
    // The _extra_data row is in the table but left out of the listing.
    EXPECT_EQ(text.find("_extra_data"), std::string::npos);
    // The listing ends with an empty line.
    EXPECT_EQ(text.substr(text.size() - 4), "\r\n\r\n");
}

TEST_F(DiscImageTest, Ps2AndPspTables) {
    ImageLayout layout = ps1Layout();
    // These 2048-byte volumes get an ordinary file in place of the XA one, and no audio tracks.
    layout.files[1] = {"MOVIE/INTRO.PSS", Testing::pattern(9000, 6)};
    layout.audioTracks.clear();
    for (std::uint32_t kind : {1u, 2u}) {
        SCOPED_TRACE(kind);
        layout.kind = kind;
        layout.systemId = kind == 2 ? "PSP GAME" : "PLAYSTATION";
        const BuiltImage image = Testing::buildImage(layout);
        FileIso iso(store(image, "disc" + std::to_string(kind), false),
                    static_cast<ImageKind>(kind));
        ASSERT_EQ(errorRecord.code, 0u);
        // Space in the image rounds each file up to 32768 bytes on kind 2 and 2048 on kind 1: 5000
        // bytes take 32768 and 6144.
        const std::int64_t slot = kind == 2 ? 32768 : 2048;
        for (std::uint32_t i = 0; i < iso.fileCount(); ++i) {
            const IsoEntry& row = iso.entry(i);
            const auto& placed = image.file(text(row.path));
            // Offsets are plain 2048-byte blocks, with no raw sector framing.
            EXPECT_EQ(row.offset, placed.lba * 2048ull);
            EXPECT_EQ(row.sizeInImage, (row.dataLength + slot - 1) / slot * slot);
        }
        String listing;
        EXPECT_NE(std::string(iso.listFiles(listing).c_str()).find("\tDATA\\GONE.PCM (Absent)\r\n"),
                  std::string::npos);
    }
}

TEST_F(DiscImageTest, IdentificationByKindAndIdentifiers) {
    struct Case {
        std::uint32_t kind;
        const char* systemId;
        const char* volumeArg;
        const char* systemArg;
        std::uint32_t code;
    };
    // Two cases show how the system argument is matched. MYSYS is accepted against MYSYSTEM, but
    // PLAYSTATION2 is refused against PLAYSTATION, so a given identifier may be shorter than the
    // volume's but not longer. A kind-2 request on a volume whose system id is PLAYSTATION fails
    // with kIsoNotPsp.
    const Case cases[] = {
        {1, "PLAYSTATION", nullptr, nullptr, 0},
        {2, "PLAYSTATION", nullptr, nullptr, kIsoNotPsp},
        {2, "PSP GAME", "TEST", nullptr, 0},
        {1, "PLAYSTATION", "OTHER", nullptr, kIsoNotPs2},
        {1, "MYSYSTEM", nullptr, "MYSYS", 0},
        {1, "PLAYSTATION", nullptr, "PLAYSTATION2", kIsoNotPs2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.systemId);
        ImageLayout layout;
        layout.kind = c.kind;
        layout.systemId = c.systemId;
        layout.files = {{"A.BIN", Testing::pattern(10, 1)}};
        FileIso iso(store(Testing::buildImage(layout), "id", false), static_cast<ImageKind>(c.kind),
                    c.volumeArg, 0, 0, false, c.systemArg);
        EXPECT_EQ(errorRecord.code, c.code);
        if (c.code != 0) {
            EXPECT_EQ(errorRecord.domain, ErrorDomain::Iso);
            // A failed identification names the image file in the error record; store without a
            // cue sheet wrote id.bin.
            EXPECT_EQ(text(errorRecord.file), text(dir("id.bin")));
        }
    }
    ImageLayout ps1;
    ps1.files = {{"A.BIN", Testing::pattern(10, 1)}};
    // A volume name that does not match is refused on PS1 as well.
    FileIso wrong(store(Testing::buildImage(ps1), "ps1", false), kImagePs1, "NOTTHIS");
    EXPECT_EQ(errorRecord.code, kIsoNotPs1);
}

TEST_F(DiscImageTest, AbsentAtOneBytePastTheDataTrack) {
    ImageLayout layout;
    layout.files = {{"A.BIN", Testing::pattern(4096, 1)}, {"B.BIN", Testing::pattern(2048, 2)}};
    // With no filler sectors, B.BIN is the last thing in the data track, so its last sector is the
    // track's last sector.
    layout.fillerSectors = 0;
    layout.audioTracks = {10};
    const BuiltImage image = Testing::buildImage(layout);
    const Dir cue = store(image, "edge", true);
    {
        FileIso iso(cue, kImagePs1);
        ASSERT_EQ(errorRecord.code, 0u);
        EXPECT_EQ(iso.fileCount(), 2u);  // B.BIN ends exactly at the end of the data track
        EXPECT_FALSE(iso.entry(1).isAbsent);
    }
    // One sector less of data track: B.BIN now runs past it.
    std::string sheet = image.cueSheet("edge.bin");
    char time[16];
    // The sheet is edited as text: the audio track's start time, eight characters of MM:SS:FF, is
    // swapped for the time one sector earlier.
    lbaToMsfText(image.dataSectors - 1 - 150, time);
    char old[16];
    lbaToMsfText(image.dataSectors - 150, old);
    sheet.replace(sheet.find(old), 8, time);
    Testing::writeText(at("edge.cue"), sheet);
    // Reopening through the same cue path reads the rewritten edge.cue.
    FileIso iso(cue, kImagePs1);
    ASSERT_EQ(errorRecord.code, 0u);
    // B.BIN now reaches past the data track, so it drops to an absent row: still found by name,
    // with size 0, and no longer counted.
    EXPECT_EQ(iso.fileCount(), 1u);
    EXPECT_EQ(iso.fileSize("B.BIN"), 0u);
    EXPECT_TRUE(iso.hasFile("B.BIN"));
}

TEST_F(DiscImageTest, NoTrailingEndsAtTheLastFile) {
    const BuiltImage image = Testing::buildImage(ps1Layout());
    // The last argument ends the volume at the last file instead of at the end of the data track.
    FileIso iso(store(image, "game", true), kImagePs1, nullptr, 0, 0, false, nullptr, true);
    ASSERT_EQ(errorRecord.code, 0u);
    const auto& last = image.file("ZLAST.DAT");
    // ZLAST.DAT holds 3000 bytes, which is two sectors, so the volume ends at (lba + 2) × 2352.
    EXPECT_EQ(iso.isoEnd(), (last.lba + 2ull) * 2352);
    // With nothing trailing, the image file size equals the volume end and there are no
    // pseudo-rows.
    EXPECT_EQ(iso.imageFileSize(), iso.isoEnd());
    for (std::uint32_t i = 0; i < iso.entryCount(); ++i) {
        EXPECT_FALSE(iso.entry(i).isIsoEnd || iso.entry(i).isExtraData);
    }
}

TEST_F(DiscImageTest, UdfEntriesFoundOrCode4) {
    ImageLayout layout = ps1Layout();
    layout.kind = 1;
    layout.udf = true;
    layout.audioTracks.clear();
    layout.files[1] = {"MOVIE/INTRO.PSS", Testing::pattern(9000, 6)};
    BuiltImage image = Testing::buildImage(layout);
    {
        FileIso iso(store(image, "udf", false), kImagePs2);
        ASSERT_EQ(errorRecord.code, 0u);
        EXPECT_TRUE(iso.udfPresent());
        for (std::uint32_t i = 0; i < iso.entryCount(); ++i) {
            if (!iso.entry(i).isIsoEnd) {
                // Every row except _iso_end must have found its UDF file entry.
                EXPECT_NE(iso.entry(i).udfEntryPos, 0u) << i;
            }
        }
        // The sixth argument skips UDF, so it is reported absent even though it is on the disc.
        FileIso skipped(store(image, "udf", false), kImagePs2, nullptr, 0, 0, true);
        EXPECT_FALSE(skipped.udfPresent());
    }
    // Without partition and terminating descriptors the search ends at the anchor.
    image.bytes[32 * 2048] = 0;
    image.bytes[33 * 2048] = 0;
    FileIso broken(store(image, "udf", false), kImagePs2);
    EXPECT_EQ(errorRecord.domain, ErrorDomain::Iso);
    // Once the descriptors are cleared, opening fails in the Iso domain with kIsoNoUdf instead of
    // reading the volume without UDF.
    EXPECT_EQ(errorRecord.code, kIsoNoUdf);
}

// An image in memory reads as the same bytes in a file do: the same table, the same
// extracted files and the same rebuilt image (its unchanged sectors copied through
// memory rather than by the system), into a file or into memory; only writing it in
// place is refused.
TEST_F(DiscImageTest, MemoryImageReadsAsItsFile) {
    // Kinds 0, 1 and 2; the 2048-byte kinds swap the XA file for an ordinary one and add UDF.
    for (std::uint32_t kind : {0u, 1u, 2u}) {
        SCOPED_TRACE(kind);
        ImageLayout layout = ps1Layout();
        layout.kind = kind;
        if (kind != 0) {
            layout.files[1] = {"MOVIE/INTRO.PSS", Testing::pattern(9000, 6)};
            layout.audioTracks.clear();
            layout.systemId = kind == 2 ? "PSP GAME" : "PLAYSTATION";
            layout.udf = true;
        }
        const BuiltImage image = Testing::buildImage(layout);
        const auto imageKind = static_cast<ImageKind>(kind);
        FileIso fromFile(store(image, "disc", false), imageKind);
        ASSERT_EQ(errorRecord.code, 0u);
        FileIso fromMemory(std::make_unique<MemoryImage>(dir("memory.bin"), image.bytes.data(),
                                                         image.bytes.size()),
                           imageKind);
        ASSERT_EQ(errorRecord.code, 0u);
        // The memory image reports the name it was given as its path.
        EXPECT_EQ(text(Dir(fromMemory.path(), false, kPathFile)), text(dir("memory.bin")));
        String fileListing;
        String memoryListing;
        EXPECT_STREQ(fromFile.listFiles(fileListing).c_str(),
                     fromMemory.listFiles(memoryListing).c_str());
        ASSERT_EQ(fromFile.entryCount(), fromMemory.entryCount());
        for (std::uint32_t i = 0; i < fromFile.fileCount(); ++i) {
            FileBin fileBytes;
            FileBin memoryBytes;
            ASSERT_TRUE(fromFile.extractFile(fileBytes, i));
            ASSERT_TRUE(fromMemory.extractFile(memoryBytes, i));
            EXPECT_TRUE(static_cast<const Buffer&>(fileBytes) == memoryBytes) << i;
        }
        const std::vector<std::uint8_t> grown = Testing::pattern(7000, 9);
        // The same replacement on both, so their rebuilds can be compared byte for byte.
        for (FileIso* iso : {&fromFile, &fromMemory}) {
            ASSERT_TRUE(iso->replaceFile("DATA\\A.BIN", grown.data(), 0,
                                         static_cast<std::uint32_t>(grown.size())));
        }
        const String none("");
        ASSERT_TRUE(fromFile.rebuild(dir("from-file" + std::to_string(kind) + ".bin"), 0, false, 0,
                                     0, none, none));
        ASSERT_TRUE(fromMemory.rebuild(dir("from-memory" + std::to_string(kind) + ".bin"), 0, false,
                                       0, 0, none, none))
            << errorRecord.code;
        const std::vector<std::uint8_t> fromFileBytes =
            Testing::readFile(at("from-file" + std::to_string(kind) + ".bin"));
        EXPECT_EQ(Testing::readFile(at("from-memory" + std::to_string(kind) + ".bin")),
                  fromFileBytes);
        // Into memory: the same bytes, committed, with the progress told after each row
        // up to the whole image.
        FileIso toMemory(std::make_unique<MemoryImage>(dir("memory.bin"), image.bytes.data(),
                                                       image.bytes.size()),
                         imageKind);
        ASSERT_TRUE(toMemory.replaceFile("DATA\\A.BIN", grown.data(), 0,
                                         static_cast<std::uint32_t>(grown.size())));
        MemorySink sink(dir("sink.bin"));
        std::uint64_t told = 0;
        bool rising = true;
        // The callback checks that the done count never falls, and keeps its last value to compare
        // with the full size.
        ASSERT_TRUE(toMemory.rebuild(sink, 0, [&](std::uint64_t done, std::uint64_t) {
            rising = rising && done >= told;
            told = done;
        })) << errorRecord.code;
        EXPECT_TRUE(sink.committed());
        EXPECT_EQ(sink.bytes(), fromFileBytes);
        EXPECT_TRUE(rising);
        EXPECT_EQ(told, fromFileBytes.size());
        // A memory image has no file to rewrite, so an in-place rebuild fails as a file-open
        // error.
        EXPECT_FALSE(fromMemory.rebuildInPlace());
        EXPECT_EQ(errorRecord.domain, ErrorDomain::Files);
        EXPECT_EQ(errorRecord.code, kFileOpen);
    }
}

// Hostile volumes: each fault gives its error (or a sound reading) and no crash.
class DiscHostileImageTest : public DiscImageTest {
protected:
    static void setU32Both(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t v) {
        Testing::setU32Both(bytes, at, v);
    }
    static std::size_t recordOf(const BuiltImage& image, std::uint32_t lba, const std::string& id) {
        return Testing::recordOf(image, lba, id);
    }
};

TEST_F(DiscHostileImageTest, TruncatedVolumeDescriptor) {
    BuiltImage image = Testing::buildImage(ps1Layout());
    // The cut falls 100 bytes into sector 16, which holds the volume descriptor, so reading it
    // fails at its position rather than misreading.
    image.bytes.resize(16 * 2352 + 100);
    FileIso iso(store(image, "cut", false), kImagePs1);
    EXPECT_EQ(errorRecord.domain, ErrorDomain::Files);
    EXPECT_EQ(errorRecord.code, kFileReadPosition);
    const Dir name("cut-in-memory.bin", false, kPathFile);
    FileIso inMemory(std::make_unique<MemoryImage>(name, image.bytes.data(), image.bytes.size()),
                     kImagePs1);
    EXPECT_EQ(errorRecord.domain, ErrorDomain::Files);
    EXPECT_EQ(errorRecord.code, kFileReadPosition);
    // The memory image fails the same way, and the error names the memory image.
    EXPECT_EQ(text(errorRecord.file), text(name));
}

TEST_F(DiscHostileImageTest, DirectoryLoopsAndBadRecords) {
    const BuiltImage clean = Testing::buildImage(ps1Layout());
    // sub and systemCnf are the byte offsets of those directory records; the extent location sits
    // at record + 2 in both byte orders.
    const std::size_t sub = recordOf(clean, clean.folders.at("DATA"), "SUB");
    const std::size_t systemCnf = recordOf(clean, clean.folders.at(""), "SYSTEM.CNF;1");
    struct Case {
        const char* name;
        std::size_t at;
        int size;  // 1: byte, 4: both-endian extent or length
        std::uint32_t value;
    };
    const Case cases[] = {
        {"subfolder pointing at its parent", sub + 2, 4, clean.folders.at("DATA")},
        {"subfolder pointing at the root", sub + 2, 4, clean.folders.at("")},
        {"subfolder before the root", sub + 2, 4, 3},
        {"subfolder outside the area", sub + 2, 4, 5000},
        {"record shorter than its fields", systemCnf, 1, 20},
        {"path table of 3 GB", 16 * 2352 + 24 + 132, 4, 0xC0000000u},
        {"path table location past the end", 16 * 2352 + 24 + 140, 1, 0xFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltImage image = clean;
        if (c.size == 1) {
            image.bytes[c.at] = static_cast<std::uint8_t>(c.value);
        } else {
            setU32Both(image.bytes, c.at, c.value);
        }
        FileIso iso(store(image, "bad", false), kImagePs1);
        // Only a nonzero error code is required; which code depends on the fault.
        EXPECT_NE(errorRecord.code, 0u);
    }
}

TEST_F(DiscHostileImageTest, NestingDeeperThanAnyDisc) {
    ImageLayout layout;
    std::string path;
    // Three hundred nested D folders, which opening refuses with kIsoNotPs1.
    for (int level = 0; level < 300; ++level) path += "D/";
    layout.files = {{path + "F.BIN", Testing::pattern(10, 1)}};
    FileIso iso(store(Testing::buildImage(layout), "deep", false), kImagePs1);
    EXPECT_EQ(errorRecord.domain, ErrorDomain::Iso);
    EXPECT_EQ(errorRecord.code, kIsoNotPs1);
}

TEST_F(DiscHostileImageTest, PathTableAcrossSectors) {
    ImageLayout layout;
    // Each path table entry here takes 8 + 9 bytes plus 1 of padding, 18 in all, so 200 entries
    // need about 3600 bytes and run into a second sector.
    for (int i = 0; i < 200; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "FOLDER%03d/F.BIN", i);
        layout.files.push_back({name, Testing::pattern(10, static_cast<std::uint32_t>(i))});
    }
    const BuiltImage image = Testing::buildImage(layout);
    FileIso iso(store(image, "wide", false), kImagePs1);
    ASSERT_EQ(errorRecord.code, 0u);
    EXPECT_EQ(iso.fileCount(), 200u);
    EXPECT_TRUE(iso.hasFile("FOLDER199\\F.BIN"));
}

TEST_F(DiscHostileImageTest, ZeroRecordLengthMovesToTheNextSector) {
    ImageLayout layout;
    // Records for FILEnnnn.DAT;1 are 33 + 14 = 47 bytes, padded to 48. After the two 34-byte dot
    // records, 41 of them fit the first sector (FILE0000 to FILE0040), and the rest fill the
    // second.
    for (int i = 0; i < 60; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "FILE%04d.DAT", i);
        layout.files.push_back({name, Testing::pattern(10, static_cast<std::uint32_t>(i))});
    }
    const BuiltImage clean = Testing::buildImage(layout);
    ASSERT_EQ(clean.folders.size(), 1u);
    const std::uint32_t root = clean.folders.at("");
    for (bool atSectorStart : {false, true}) {
        SCOPED_TRACE(atSectorStart);
        BuiltImage image = clean;
        // Mid-sector: the rest of the first sector is skipped. At the start of the
        // second sector: that sector is skipped, and the walk still ends.
        const std::size_t zeroAt =
            atSectorStart ? image.userOffset(root + 1) : recordOf(image, root, "FILE0010.DAT;1");
        // A zero length byte ends the records of the current sector. Mid-sector, FILE0010 to
        // FILE0040 are lost and the walk resumes in the second sector. At the second sector's
        // start, FILE0041 to FILE0059 are lost instead.
        image.bytes[zeroAt] = 0;
        FileIso iso(store(image, "gap", false), kImagePs1);
        ASSERT_EQ(errorRecord.code, 0u);
        EXPECT_TRUE(iso.hasFile("FILE0009.DAT"));
        EXPECT_EQ(iso.hasFile("FILE0010.DAT"), atSectorStart);
        EXPECT_EQ(iso.hasFile("FILE0059.DAT"), !atSectorStart);
    }
}

TEST_F(DiscHostileImageTest, ExtractAllStaysInsideItsFolder) {
    BuiltImage image = Testing::buildImage(ps1Layout());
    const std::size_t record = recordOf(image, image.folders.at(""), "SYSTEM.CNF;1");
    // The identifier starts at record + 33; the 12 bytes overwrite SYSTEM.CNF;1 exactly with a
    // name that climbs out of the target folder.
    std::memcpy(&image.bytes[record + 33], "..\\..\\EVIL.X", 12);
    FileIso iso(store(image, "escape", true), kImagePs1);
    ASSERT_EQ(errorRecord.code, 0u);
    EXPECT_FALSE(iso.extractAll(Dir(at("out/inner").c_str(), false, kPathFolder)));
    EXPECT_EQ(errorRecord.code, kIsoNotPs1);
    // The refusal writes nothing above the target folder or beside it.
    EXPECT_FALSE(std::filesystem::exists(at("EVIL.X")));
    EXPECT_FALSE(std::filesystem::exists(at("out/EVIL.X")));
    // The same volume without the hostile name is extracted whole.
    FileIso clean(store(Testing::buildImage(ps1Layout()), "clean", true), kImagePs1);
    ASSERT_TRUE(clean.extractAll(Dir(at("all").c_str(), false, kPathFolder)));
    EXPECT_EQ(Testing::readFile(at("all/DATA/SUB/B.BIN")), ps1Layout().files[3].data);
}

TEST_F(DiscHostileImageTest, ExtentBeyondTheFileIsAbsent) {
    BuiltImage image = Testing::buildImage(ps1Layout());
    const std::size_t record = recordOf(image, image.folders.at(""), "SYSTEM.CNF;1");
    // The extent sits near the top of the address range and the length is the maximum, so the file
    // cannot lie inside the image.
    setU32Both(image.bytes, record + 2, 0x7FFFFFFF);
    setU32Both(image.bytes, record + 10, 0xFFFFFFFF);
    FileIso iso(store(image, "far", true), kImagePs1);
    ASSERT_EQ(errorRecord.code, 0u);
    EXPECT_FALSE(iso.hasFile("SYSTEM.CNF") && iso.fileSize("SYSTEM.CNF") != 0);
    FileBin out;
    // Extracting the last row fails with kIsoNoSuchId instead of reading past the image.
    EXPECT_FALSE(iso.extractFile(out, iso.entryCount() - 1));
    EXPECT_EQ(errorRecord.code, kIsoNoSuchId);
}

// The identifier ends where its length byte says: System Use data (Rock Ridge)
// may follow an odd-length name with no zero byte between. Names with control
// characters are listed but never extracted; a leading "\" names the same row on
// every system.
TEST_F(DiscHostileImageTest, IdentifiersAndTheirNames) {
    BuiltImage image = Testing::buildImage(ps1Layout());
    const std::size_t cnf = recordOf(image, image.folders.at(""), "SYSTEM.CNF;1");
    // Length 10 drops ;1, so the name covers bytes 33 to 42, and the two bytes after it become the
    // System Use data.
    image.bytes[cnf + 32] = 10;  // "SYSTEM.CNF", then two bytes of System Use data
    std::memcpy(&image.bytes[cnf + 43], "RR", 2);
    FileIso iso(store(image, "names", true), kImagePs1);
    ASSERT_EQ(errorRecord.code, 0u);
    EXPECT_TRUE(iso.hasFile("SYSTEM.CNF"));
    // A leading backslash or slash is ignored, so these paths find the same rows.
    for (const char* name : {"\\SYSTEM.CNF", "/SYSTEM.CNF", "\\DATA\\A.BIN"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(iso.hasFile(name));
        EXPECT_NE(iso.fileSize(name), 0u);
    }
    EXPECT_TRUE(iso.extractAll(Dir(at("all").c_str(), false, kPathFolder)));
    EXPECT_EQ(Testing::readFile(at("all/SYSTEM.CNF")), ps1Layout().files[0].data);

    const std::size_t last = recordOf(image, image.folders.at(""), "ZLAST.DAT;1");
    // Byte 34 is the second character of ZLAST.DAT, giving the name Z, newline, AST.DAT.
    image.bytes[last + 34] = '\n';
    FileIso control(store(image, "control", true), kImagePs1);
    ASSERT_EQ(errorRecord.code, 0u);
    EXPECT_TRUE(control.hasFile("Z\nAST.DAT"));
    EXPECT_FALSE(control.extractAll(Dir(at("ctl").c_str(), false, kPathFolder)));
    EXPECT_EQ(errorRecord.domain, ErrorDomain::Iso);
    EXPECT_EQ(errorRecord.code, kIsoNotPs1);
    EXPECT_FALSE(std::filesystem::exists(at("ctl/Z\nAST.DAT")));
}

// A file entry with extended attributes of another length than 132 bytes holds its
// allocation descriptor right after them (ECMA-167 14.9), and the rebuild updates
// it there.
TEST_F(DiscHostileImageTest, UdfDescriptorAfterTheExtendedAttributes) {
    ImageLayout layout;
    layout.kind = 1;
    layout.udf = true;
    layout.files = {{"A.BIN", Testing::pattern(5000, 1)}, {"B.BIN", Testing::pattern(3000, 2)}};
    BuiltImage image = Testing::buildImage(layout);
    // The file entry is read at block 258 + 1. With 132 bytes of extended attributes its
    // allocation descriptor is at 308, and the descriptor's block field at 312; that block plus
    // 257 is B.BIN's lba.
    const std::size_t entry = std::size_t{258 + 1} * 2048;  // the file entry of B.BIN
    ASSERT_EQ(readLe32(&image.bytes[entry + 312]) + 257, image.file("B.BIN").lba);
    // The 8-byte descriptor moves to 176, right after the fixed part; the old place is zeroed and
    // the attribute length at 168 is set to 0.
    std::memcpy(&image.bytes[entry + 176], &image.bytes[entry + 308], 8);
    std::memset(&image.bytes[entry + 308], 0, 8);
    std::memset(&image.bytes[entry + 168], 0, 4);  // no extended attributes
    FileIso iso(Testing::inMemory(image.bytes), kImagePs2);
    ASSERT_EQ(errorRecord.code, 0u);
    ASSERT_TRUE(iso.udfPresent());
    const std::vector<std::uint8_t> grown = Testing::pattern(9000, 3);
    ASSERT_TRUE(iso.replaceFile("A.BIN", grown.data(), 0, 9000));
    const Testing::MemoryRebuild rebuilt = Testing::rebuildInMemory(iso);
    ASSERT_TRUE(rebuilt.ok) << errorRecord.code;
    const std::vector<std::uint8_t>& out = rebuilt.bytes;
    // A.BIN grows from 3 to 5 sectors, which pushes B.BIN two blocks on; the rebuild writes that
    // into the descriptor's new place at 180, and leaves 312 zero.
    EXPECT_EQ(readLe32(&out[entry + 180]) + 257, image.file("B.BIN").lba + 2);
    EXPECT_EQ(readLe32(&out[entry + 312]), 0u);
}

}  // namespace
}  // namespace Ostrak
