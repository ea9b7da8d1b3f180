// SPDX-License-Identifier: MIT
// Volumes made at test time by mastering tools no one here wrote, as real discs
// come: Rock Ridge and Joliet names, hard links, UDF, empty files sharing an extent,
// sectors no directory record names, XA files. The ISO 9660 volumes are turned
// into raw 2352-byte sectors by the library's own sector code. Each is listed,
// extracted, rebuilt unchanged and rebuilt with one file grown and one shrunk; the
// rebuilt images are read back by bchunk and iso-read. A case is skipped when its
// tools are missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "core/errors.h"
#include "discimage/fileiso.h"
#include "discimage/iso_layout.h"
#include "discimage/sector.h"
#include "oracle_tools.h"
#include "tests/support/files.h"
#include "tests/support/image_folder.h"

namespace Ostrak {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Testing::haveTool;
using Testing::run;

const String noMessage("");

std::uint32_t le32(const Bytes& bytes, std::size_t at) { return readLe32(&bytes[at]); }

struct Volume {
    const char* tool;     // the case is skipped without it
    const char* options;  // of the tool, between its name and "-o made.iso tree"
    ImageKind kind;       // PS1: turned into raw sectors; PS2: kept as 2048-byte sectors
    bool rockRidge;       // iso-read names files without their ";1"
    bool hardLink;        // DATA/LINK.BIN is a hard link of DATA/KEEP.BIN
    bool removeRecord;    // the record of DATA/KEEP.BIN is taken out of its directory
    bool joliet = false;  // the rebuilt files are read back through the Joliet tree too
};

class DiscCorpusTest : public Testing::FolderTest {
protected:
    // The tree the tools master, as the library names its files.
    void makeTree(bool hardLink) {
        plan_ = {
            {"SYSTEM.CNF", Testing::pattern(70, 1)},
            {"ABC.D", Testing::pattern(33, 2)},
            {"EMPTY.DAT", {}},
            {"LAST.DAT", Testing::pattern(4096, 3)},
            {"DATA\\GROW.BIN", Testing::pattern(5000, 4)},
            {"DATA\\KEEP.BIN", Testing::pattern(9000, 5)},
            {"DATA\\SUB\\SHRINK.BIN", Testing::pattern(70000, 6)},
        };
        for (const auto& [name, bytes] : plan_) Testing::writeFile(treePath(name), bytes);
        if (hardLink) {
            std::filesystem::create_hard_link(treePath("DATA\\KEEP.BIN"),
                                              treePath("DATA\\LINK.BIN"));
            plan_["DATA\\LINK.BIN"] = plan_["DATA\\KEEP.BIN"];
        }
    }
    std::string treePath(std::string name) const {
        std::replace(name.begin(), name.end(), '\\', '/');
        std::filesystem::create_directories(
            std::filesystem::path(at("tree/" + name)).parent_path());
        return at("tree/" + name);
    }

    // Takes the record of id out of the directory at lba of a 2048-byte volume.
    static void removeRecord(Bytes& iso, std::uint32_t lba, const std::string& id) {
        const std::size_t base = std::size_t{lba} * 2048;
        for (std::size_t pos = 0; pos < 2048 && iso[base + pos] != 0; pos += iso[base + pos]) {
            const std::size_t length = iso[base + pos];
            if (std::string(reinterpret_cast<const char*>(&iso[base + pos + 33]),
                            iso[base + pos + 32]) != id)
                continue;
            std::memmove(&iso[base + pos], &iso[base + pos + length], 2048 - pos - length);
            std::memset(&iso[base + 2048 - length], 0, length);
            return;
        }
        FAIL() << "no record " << id;
    }
    static std::uint32_t folderLba(const Bytes& iso, std::uint32_t parent, const std::string& id) {
        const std::size_t base = std::size_t{parent} * 2048;
        for (std::size_t pos = 0; pos < 2048 && iso[base + pos] != 0; pos += iso[base + pos]) {
            if (std::string(reinterpret_cast<const char*>(&iso[base + pos + 33]),
                            iso[base + pos + 32]) == id) {
                return le32(iso, base + pos + 2);
            }
        }
        return 0;
    }

    // Every planned file read back from image by iso-read (PS1 images through
    // bchunk's track file first), also from the UDF side when udf, and by isoinfo
    // from the Joliet tree when the volume has one.
    void expectReadBack(const std::string& image, const Volume& volume, bool udf) {
        std::string iso = at(image);
        if (volume.kind == kImagePs1) {
            std::filesystem::remove(at("track01.iso"));
            const std::string stem = image.substr(0, image.size() - 4);
            run("cd '" + folder_ + "' && bchunk '" + image + "' '" + stem + ".cue' track");
            iso = at("track01.iso");
        }
        for (const auto& [name, content] : plan_) {
            std::string path = "/" + name;
            std::replace(path.begin(), path.end(), '\\', '/');
            for (bool fromUdf : {false, true}) {
                if (fromUdf && !udf) continue;
                SCOPED_TRACE(path + (fromUdf ? " (UDF)" : ""));
                std::filesystem::remove(at("read.bin"));
                const std::string wanted = path + (volume.rockRidge || fromUdf ? "" : ";1");
                run(std::string("iso-read ") + (fromUdf ? "-U " : "") + "-i '" + iso + "' -e '" +
                    wanted + "' -o '" + at("read.bin") + "'");
                EXPECT_EQ(Testing::readFile(at("read.bin")), content);
            }
            if (volume.joliet) {
                SCOPED_TRACE(path + " (Joliet)");
                run("{ isoinfo -J -i '" + iso + "' -x '" + path + "' > '" + at("read.bin") +
                    "'; }");
                EXPECT_EQ(Testing::readFile(at("read.bin")), content);
            }
        }
    }

    void checkVolume(const Volume& volume) {
        if (!haveTool(volume.tool) || !haveTool("bchunk") || !haveTool("iso-read") ||
            (volume.joliet && !haveTool("isoinfo"))) {
            GTEST_SKIP() << "tools missing";
        }
        makeTree(volume.hardLink);
        run("cd '" + folder_ + "' && " + volume.tool + " " + volume.options +
            " -sysid PLAYSTATION -V CORPUS -o made.iso tree");
        Bytes made = Testing::readFile(at("made.iso"));
        ASSERT_GT(made.size(), 20u * 2048) << run(std::string(volume.tool) + " --version");
        if (volume.removeRecord) {
            removeRecord(made, folderLba(made, le32(made, 16 * 2048 + 158), "DATA"), "KEEP.BIN;1");
        }
        const bool raw = volume.kind == kImagePs1;
        const std::uint32_t sectors = static_cast<std::uint32_t>(made.size() / 2048);
        Bytes image = made;
        if (raw) {
            image.resize(std::size_t{sectors} * 2352);
            userDataToRaw(image.data(), std::size_t{sectors} * 2048, 0, true);
        }
        const std::string name = raw ? "game.bin" : "game.iso";
        Testing::writeFile(at(name), image);
        const Bytes kept = plan_["DATA\\KEEP.BIN"];
        if (volume.removeRecord) plan_.erase("DATA\\KEEP.BIN");

        FileIso iso(dir(name), volume.kind);
        ASSERT_EQ(errorRecord.code, 0u) << "domain " << static_cast<int>(errorRecord.domain);
        EXPECT_EQ(iso.udfPresent(), std::string(volume.options).find("-udf") != std::string::npos);
        String listing;
        iso.listFiles(listing);
        for (const auto& [file, content] : plan_) {
            SCOPED_TRACE(file);
            EXPECT_TRUE(iso.hasFile(file.c_str())) << listing.c_str();
            EXPECT_EQ(iso.fileSize(file.c_str()), content.size());
        }
        EXPECT_EQ(iso.hasFile("DATA\\KEEP.BIN"), !volume.removeRecord);
        if (volume.hardLink) {
            EXPECT_EQ(iso.fileLba("DATA\\KEEP.BIN"), iso.fileLba("DATA\\LINK.BIN"));
        }

        ASSERT_TRUE(iso.extractAll(Dir(at("all").c_str(), false, kPathFolder))) << errorRecord.code;
        for (const auto& [file, content] : plan_) {
            std::string path = at("all/" + file);
            std::replace(path.begin(), path.end(), '\\', '/');
            EXPECT_EQ(Testing::readFile(path), content) << file;
        }

        // Unchanged: the same user data, sector for sector. (A UDF volume whose last
        // sector holds an anchor ends one 32 KiB block after its last file.)
        std::uint32_t compared = sectors;
        for (std::uint32_t i = 0; i < iso.entryCount(); ++i) {
            if (iso.entry(i).isIsoEnd && iso.udfPresent())
                compared = static_cast<std::uint32_t>(iso.entry(i).offset / 2048);
        }
        ASSERT_TRUE(
            iso.rebuild(dir(raw ? "same.bin" : "same.iso"), 0, false, 0, 0, noMessage, noMessage))
            << errorRecord.code;
        const Bytes same = Testing::readFile(at(raw ? "same.bin" : "same.iso"));
        ASSERT_EQ(same.size() == image.size(), compared == sectors);
        const std::size_t unit = raw ? 2352 : 2048;
        Bytes expected = image;
        if (compared != sectors) {
            // The volume space size follows the new end.
            EXPECT_EQ(le32(same, 16 * 2048 + 80), same.size() / 2048);
            std::memcpy(&expected[16 * 2048 + 80], &same[16 * 2048 + 80], 8);
        }
        for (std::uint32_t lba = 0; lba < compared; ++lba) {
            const std::size_t from = lba * unit + (raw ? 24 : 0);
            ASSERT_EQ(0, std::memcmp(same.data() + from, expected.data() + from, 2048))
                << "sector " << lba;
        }
        if (raw) {
            EXPECT_EQ(Testing::checkSectors(same, sectors), "");
        }

        // One file grown by five sectors, one shrunk by thirty.
        FileIso planned(dir(name), volume.kind);
        ASSERT_EQ(errorRecord.code, 0u);
        plan_["DATA\\GROW.BIN"] = Testing::pattern(5000 + 5 * 2048, 7);
        plan_["DATA\\SUB\\SHRINK.BIN"] = Testing::pattern(10000, 8);
        for (const char* file : {"DATA\\GROW.BIN", "DATA\\SUB\\SHRINK.BIN"}) {
            const Bytes& content = plan_[file];
            ASSERT_TRUE(planned.replaceFile(file, content.data(), 0,
                                            static_cast<std::uint32_t>(content.size())));
        }
        EXPECT_EQ(planned.sizeDelta(), static_cast<std::int32_t>((5 - 30) * unit));
        const std::string changed = raw ? "changed.bin" : "changed.iso";
        ASSERT_TRUE(planned.rebuild(dir(changed), 0, false, 0, 0, noMessage, noMessage))
            << errorRecord.code;
        const Bytes out = Testing::readFile(at(changed));
        if (raw) {
            EXPECT_EQ(Testing::checkSectors(out, static_cast<std::uint32_t>(out.size() / 2352)),
                      "");
        }
        expectReadBack(changed, volume, iso.udfPresent());
        if (raw) {
            // The rebuilt image opens again through the sheet written beside it, its
            // Joliet tree read from the data file the sheet names.
            FileIso reopened(dir("changed.cue"), kImagePs1);
            ASSERT_EQ(errorRecord.code, 0u) << errorRecord.file.text().c_str();
            for (const auto& [file, content] : plan_) {
                EXPECT_EQ(reopened.fileSize(file.c_str()), content.size()) << file;
            }
        }
        if (volume.removeRecord) {
            // The sectors no record names are still there, in order.
            bool found = false;
            for (std::size_t at = 0; at + unit <= out.size() && !found; at += unit) {
                const std::size_t data = at + (raw ? 24 : 0);
                if (std::memcmp(out.data() + data, kept.data(), 2048) != 0) continue;
                found = true;
                for (std::size_t done = 0; done < kept.size(); done += 2048) {
                    const std::size_t length = std::min<std::size_t>(2048, kept.size() - done);
                    EXPECT_EQ(0, std::memcmp(out.data() + data + done / 2048 * unit,
                                             kept.data() + done, length));
                }
            }
            EXPECT_TRUE(found);
        }
    }

    std::map<std::string, Bytes> plan_;
};

// A short MPEG-1 program stream of video packets in 2324-byte packs, enough for
// vcdimager to master a Video CD around it (it warns about the missing audio).
Bytes mpegStream() {
    Bytes out;
    auto put = [&out](std::initializer_list<std::uint8_t> bytes) { out.insert(out.end(), bytes); };
    auto put32 = [&out](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<std::uint8_t>(v >> shift));
    };
    const std::uint32_t mux = 3528;  // 75 sectors a second, in units of 50 bytes
    for (std::uint32_t pack = 0; pack < 40; ++pack) {
        const std::size_t start = out.size();
        const std::uint32_t scr = pack * 1200;
        put32(0x000001BA);
        put({static_cast<std::uint8_t>(0x21 | ((scr >> 29) & 0x0E)),
             static_cast<std::uint8_t>(scr >> 22),
             static_cast<std::uint8_t>(0x01 | ((scr >> 14) & 0xFE)),
             static_cast<std::uint8_t>(scr >> 7),
             static_cast<std::uint8_t>(0x01 | ((scr << 1) & 0xFE)),
             static_cast<std::uint8_t>(0x80 | (mux >> 15)), static_cast<std::uint8_t>(mux >> 7),
             static_cast<std::uint8_t>(0x01 | ((mux << 1) & 0xFE))});
        if (pack == 0) {
            put32(0x000001BB);
            put({0x00, 0x0C, static_cast<std::uint8_t>(0x80 | (mux >> 15)),
                 static_cast<std::uint8_t>(mux >> 7),
                 static_cast<std::uint8_t>(0x01 | ((mux << 1) & 0xFE)), 0x04, 0xE1, 0xFF, 0xE0,
                 0xE0, 0x2E, 0xC0, 0xC0, 0x20});
        }
        put32(0x000001E0);
        const std::size_t lengthAt = out.size();
        put({0, 0});
        const std::uint32_t pts = 9000 + pack * 3003;
        put({static_cast<std::uint8_t>(0x21 | ((pts >> 29) & 0x0E)),
             static_cast<std::uint8_t>(pts >> 22),
             static_cast<std::uint8_t>(0x01 | ((pts >> 14) & 0xFE)),
             static_cast<std::uint8_t>(pts >> 7),
             static_cast<std::uint8_t>(0x01 | ((pts << 1) & 0xFE))});
        if (pack % 10 == 0) {
            put32(0x000001B3);  // sequence header: 352x240, 29.97 frames a second
            put({0x16, 0x00, 0xF0, 0xC4});
            put32((0x0459u << 14) | (1u << 13) | (20u << 3));
            put32(0x000001B8);  // group of pictures
            put({0x00, 0x08, 0x00, 0x00});
        }
        put32(0x00000100);  // picture: temporal reference, I frame
        put32(((pack % 10) << 22) | (1u << 19) | (0xFFFFu << 3));
        put({0x00});
        put32(0x00000101);  // one slice
        put({0x0A});
        out.resize(start + 2324, 0);
        const std::size_t length = out.size() - lengthAt - 2;
        writeBe16(&out[lengthAt], static_cast<std::uint16_t>(length));
    }
    return out;
}

// A Video CD: Form 1 and XA Form 2 files in raw sectors, mastered by vcdimager. Its
// system identifier is not "PLAYSTATION", and its data track runs into the video
// track, which the library takes as one data track.
TEST_F(DiscCorpusTest, VcdimagerXa) {
    if (!haveTool("vcdimager") || !haveTool("bchunk") || !haveTool("iso-read"))
        GTEST_SKIP() << "tools missing";
    Testing::writeFile(at("video.mpg"), mpegStream());
    plan_ = {{"A.DAT", Testing::pattern(5000, 1)}};
    Testing::writeFile(at("a.dat"), plan_["A.DAT"]);
    Bytes stream = Testing::pattern(2336 * 20, 2);  // subheaders, data and EDC of 20 Form 2 sectors
    for (std::size_t s = 0; s < 20; ++s) {
        for (int copy = 0; copy < 2; ++copy) {
            const std::uint8_t subheader[4] = {1, 1, 0x64, 0};  // real time, Form 2, audio
            std::memcpy(&stream[s * 2336 + copy * 4], subheader, 4);
        }
        std::memset(&stream[s * 2336 + 2332], 0, 4);  // no EDC: optional in Form 2
    }
    Testing::writeFile(at("x.xa"), stream);
    run("cd '" + folder_ +
        "' && vcdimager -t vcd2 --add-file=a.dat,A.DAT --add-file-2336=x.xa,X.XA video.mpg");
    const Bytes image = Testing::readFile(at("videocd.bin"));
    ASSERT_GT(image.size(), 300u * 2352);
    const auto sectors = static_cast<std::uint32_t>(image.size() / 2352);
    ASSERT_EQ(Testing::checkSectors(image, sectors), "");
    const Volume volume{"vcdimager", "", kImagePs1, false, false, false};
    auto open = [&](const char* name) {
        return std::make_unique<FileIso>(dir(name), kImagePs1, nullptr, 0, 0, false, "CD-RTOS");
    };
    auto xaSectors = [](const Bytes& raw, std::size_t count) {
        Bytes body;
        for (std::size_t s = 0; s < count; ++s)
            body.insert(body.end(), &raw[s * 2352 + 16], &raw[s * 2352 + 2352]);
        return body;
    };
    {
        auto iso = open("videocd.bin");
        ASSERT_EQ(errorRecord.code, 0u);
        ASSERT_TRUE(iso->hasFile("X.XA"));
        EXPECT_EQ(iso->fileSize("A.DAT"), 5000u);
        ASSERT_TRUE(iso->extractAll(Dir(at("all").c_str(), false, kPathFolder)))
            << errorRecord.code;
        EXPECT_EQ(Testing::readFile(at("all/A.DAT")), plan_["A.DAT"]);
        EXPECT_EQ(xaSectors(Testing::readFile(at("all/X.XA")), 20), stream);
        ASSERT_TRUE(iso->rebuild(dir("same.bin"), 0, false, 0, 0, noMessage, noMessage))
            << errorRecord.code;
    }
    const Bytes same = Testing::readFile(at("same.bin"));
    ASSERT_EQ(same.size(), image.size());
    EXPECT_EQ(Testing::checkSectors(same, sectors), "");
    for (std::uint32_t lba = 0; lba < sectors; ++lba) {
        ASSERT_EQ(0, std::memcmp(&same[lba * 2352ull + 24], &image[lba * 2352ull + 24], 2048))
            << "sector " << lba;
    }
    // A.DAT grown by five sectors, X.XA cut to its first five.
    const Bytes extracted = Testing::readFile(at("all/X.XA"));
    const Bytes firstFive(extracted.begin(), extracted.begin() + 5 * 2352);
    plan_["A.DAT"] = Testing::pattern(5000 + 5 * 2048, 3);
    {
        auto iso = open("videocd.bin");
        ASSERT_TRUE(iso->replaceFile("A.DAT", plan_["A.DAT"].data(), 0,
                                     static_cast<std::uint32_t>(plan_["A.DAT"].size())));
        ASSERT_TRUE(iso->replaceFile("X.XA", firstFive.data(), 0,
                                     static_cast<std::uint32_t>(firstFive.size())));
        EXPECT_EQ(iso->sizeDelta(), (5 - 15) * 2352);
        ASSERT_TRUE(iso->rebuild(dir("changed.bin"), 0, false, 0, 0, noMessage, noMessage))
            << errorRecord.code;
    }
    const Bytes out = Testing::readFile(at("changed.bin"));
    EXPECT_EQ(Testing::checkSectors(out, static_cast<std::uint32_t>(out.size() / 2352)), "");
    expectReadBack("changed.bin", volume, false);
    auto changed = open("changed.bin");
    ASSERT_EQ(errorRecord.code, 0u);
    FileBin back;
    ASSERT_TRUE(changed->extractFile(back, "X.XA"));
    EXPECT_EQ(xaSectors(Bytes(back.data(), back.data() + back.bufferSize()), 5),
              Bytes(stream.begin(), stream.begin() + 5 * 2336));
}

// A Joliet record the rebuild cannot keep in step with the primary tree refuses the
// rebuild before anything is written: one whose extent and length no primary record
// has, or one of two hard links of which one is replaced (its record cannot tell
// which one it is).
TEST_F(DiscCorpusTest, JolietRecordsOutOfStepRefused) {
    if (!haveTool("genisoimage")) GTEST_SKIP() << "tools missing";
    for (const bool unmatched : {true, false}) {
        SCOPED_TRACE(unmatched ? "unmatched extent" : "hard link replaced");
        std::filesystem::remove_all(at("tree"));
        makeTree(!unmatched);
        run("cd '" + folder_ +
            "' && genisoimage -quiet -J -sysid PLAYSTATION -V CORPUS -o made.iso tree");
        Bytes made = Testing::readFile(at("made.iso"));
        ASSERT_GT(made.size(), 20u * 2048);
        ASSERT_EQ(made[17 * 2048], 2);  // the Joliet descriptor
        if (unmatched) {
            // The first file record of the Joliet root names the sector after its data.
            const std::size_t root = std::size_t{le32(made, 17 * 2048 + 158)} * 2048;
            std::size_t pos = root;
            while (made[pos] != 0 && (made[pos + 25] & 2) != 0) pos += made[pos];
            ASSERT_NE(made[pos], 0);
            const std::uint32_t extent = le32(made, pos + 2) + 1;
            for (int k = 0; k < 4; ++k) {
                made[pos + 2 + k] = static_cast<std::uint8_t>(extent >> (8 * k));
                made[pos + 9 - k] = static_cast<std::uint8_t>(extent >> (8 * k));
            }
        }
        const auto sectors = static_cast<std::uint32_t>(made.size() / 2048);
        made.resize(std::size_t{sectors} * 2352);
        userDataToRaw(made.data(), std::size_t{sectors} * 2048, 0, true);
        Testing::writeFile(at("game.bin"), made);
        std::filesystem::remove(at("out.bin"));
        FileIso iso(dir("game.bin"), kImagePs1);
        ASSERT_EQ(errorRecord.code, 0u);
        if (!unmatched) {
            const Bytes content = Testing::pattern(100, 9);
            ASSERT_TRUE(iso.replaceFile("DATA\\KEEP.BIN", content.data(), 0, 100));
        }
        EXPECT_FALSE(iso.rebuild(dir("out.bin"), 0, false, 0, 0, noMessage, noMessage));
        EXPECT_EQ(errorRecord.domain, ErrorDomain::Iso);
        EXPECT_EQ(errorRecord.code, unmatched ? 1u : 8u);
        EXPECT_FALSE(std::filesystem::exists(at("out.bin")));
    }
}

// Record features no mastering tool here writes, planted in a genisoimage volume: an
// extended attribute record in front of ATTR.BIN's data (PAD.BIN's block, PAD.BIN
// made empty), M.BIN in two extents (M1.BIN's and M2.BIN's records, both renamed), and
// an associated file before Z.BIN (Y.BIN's record, renamed). Rebuilt with a file
// before them grown, or with M.BIN replaced, every file reads back through xorriso as
// the library planned it.
TEST_F(DiscCorpusTest, PlantedRecordFeaturesReadBackByXorriso) {
    if (!haveTool("genisoimage") || !haveTool("xorriso")) GTEST_SKIP() << "tools missing";
    std::map<std::string, Bytes> files = {
        {"A.BIN", Testing::pattern(3000, 1)},      {"B_PAD.BIN", Testing::pattern(2048, 2)},
        {"C_ATTR.BIN", Testing::pattern(5000, 3)}, {"M1.BIN", Testing::pattern(4096, 4)},
        {"M2.BIN", Testing::pattern(3000, 5)},     {"Y.BIN", Testing::pattern(700, 6)},
        {"Z.BIN", Testing::pattern(900, 7)},
    };
    for (const auto& [name, bytes] : files) Testing::writeFile(treePath(name), bytes);
    run("cd '" + folder_ + "' && genisoimage -quiet -sysid PLAYSTATION -o made.iso tree");
    Bytes made = Testing::readFile(at("made.iso"));
    ASSERT_GT(made.size(), 20u * 2048);
    const std::size_t root = std::size_t{le32(made, 16 * 2048 + 158)} * 2048;
    std::map<std::string, std::size_t> records;
    for (std::size_t pos = root; made[pos] != 0; pos += made[pos])
        records[std::string(reinterpret_cast<const char*>(&made[pos + 33]), made[pos + 32])] = pos;
    const auto setBoth = [&made](std::size_t at, std::uint32_t value) {
        for (int k = 0; k < 4; ++k) {
            made[at + k] = static_cast<std::uint8_t>(value >> (8 * k));
            made[at + 7 - k] = static_cast<std::uint8_t>(value >> (8 * k));
        }
    };
    const std::size_t pad = records.at("B_PAD.BIN;1");
    const std::size_t attr = records.at("C_ATTR.BIN;1");
    ASSERT_EQ(le32(made, attr + 2), le32(made, pad + 2) + 1);
    setBoth(attr + 2, le32(made, pad + 2));
    made[attr + 1] = 1;
    setBoth(pad + 2, 0);
    setBoth(pad + 10, 0);
    ASSERT_EQ(le32(made, records.at("M2.BIN;1") + 2), le32(made, records.at("M1.BIN;1") + 2) + 2);
    made[records.at("M1.BIN;1") + 25] |= DirRecord::flagMultiExtent;
    made[records.at("M2.BIN;1") + 34] = '1';
    made[records.at("Y.BIN;1") + 33] = 'Z';
    made[records.at("Y.BIN;1") + 25] |= DirRecord::flagAssociated;
    Testing::writeFile(at("planted.iso"), made);

    Bytes both = files["M1.BIN"];
    both.insert(both.end(), files["M2.BIN"].begin(), files["M2.BIN"].end());
    const Bytes grown = Testing::pattern(20000, 8);
    const Bytes newM = Testing::pattern(9000, 9);
    struct Case {
        const char* replaced;
        const Bytes* content;
    };
    for (const Case& c : {Case{"A.BIN", &grown}, Case{"M1.BIN", &newM}}) {
        SCOPED_TRACE(c.replaced);
        FileIso iso(dir("planted.iso"), kImagePs2);
        ASSERT_EQ(errorRecord.code, 0u);
        ASSERT_TRUE(iso.replaceFile(c.replaced, c.content->data(), 0,
                                    static_cast<std::uint32_t>(c.content->size())));
        std::filesystem::remove(at("out.iso"));
        ASSERT_TRUE(iso.rebuild(dir("out.iso"), 0, false, 0, 0, noMessage, noMessage))
            << errorRecord.code;
        const bool aGrown = std::string(c.replaced) == "A.BIN";
        const std::map<std::string, const Bytes*> wanted = {
            {"A.BIN", aGrown ? &grown : &files["A.BIN"]},
            {"C_ATTR.BIN", &files["C_ATTR.BIN"]},
            {"M1.BIN", aGrown ? &both : &newM},
            {"Z.BIN", &files["Z.BIN"]},
        };
        for (const auto& [name, content] : wanted) {
            SCOPED_TRACE(name);
            std::filesystem::remove(at("read.bin"));
            run("xorriso -indev '" + at("out.iso") + "' -osirrox on -extract /" + name + " '" +
                at("read.bin") + "' >/dev/null 2>&1");
            EXPECT_EQ(Testing::readFile(at("read.bin")), *content);
        }
    }
}

// A volume of two sessions: its newest directories follow the first session's files.
// It opens on the newest tree, whose files of both sessions list and extract as they
// were written; a rebuild, which would write the directories over the older files, is
// refused before anything is written.
TEST_F(DiscCorpusTest, TwoSessionsReadNotRebuilt) {
    if (!haveTool("xorriso")) GTEST_SKIP() << "xorriso missing";
    const Bytes first = Testing::pattern(50000, 1);
    const Bytes second = Testing::pattern(30000, 2);
    Testing::writeFile(at("one/A.BIN"), first);
    Testing::writeFile(at("two/B.BIN"), second);
    for (const char* session : {"-outdev made.iso -map one /", "-dev made.iso -map two /"}) {
        run("cd '" + folder_ + "' && xorriso -system_id PLAYSTATION " + session +
            " -commit >/dev/null 2>&1");
    }
    FileIso iso(dir("made.iso"), kImagePs2);
    ASSERT_EQ(errorRecord.code, 0u);
    FileBin out;
    ASSERT_TRUE(iso.extractFile(out, "A.BIN"));
    EXPECT_EQ(Bytes(out.data(), out.data() + out.bufferSize()), first);
    ASSERT_TRUE(iso.extractFile(out, "B.BIN"));
    EXPECT_EQ(Bytes(out.data(), out.data() + out.bufferSize()), second);
    ASSERT_TRUE(iso.replaceFile("A.BIN", second.data(), 0, 30000));
    EXPECT_FALSE(iso.rebuild(dir("out.iso"), 0, false, 0, 0, noMessage, noMessage));
    EXPECT_EQ(errorRecord.domain, ErrorDomain::Iso);
    EXPECT_EQ(errorRecord.code, kIsoSessions);
    EXPECT_FALSE(std::filesystem::exists(at("out.iso")));
}

TEST_F(DiscCorpusTest, Genisoimage) {
    checkVolume({"genisoimage", "-quiet", kImagePs1, false, false, false});
}
TEST_F(DiscCorpusTest, GenisoimageRockRidge) {
    checkVolume({"genisoimage", "-quiet -r", kImagePs1, true, false, false});
}
TEST_F(DiscCorpusTest, GenisoimageJoliet) {
    checkVolume({"genisoimage", "-quiet -J", kImagePs1, false, false, false, true});
}
TEST_F(DiscCorpusTest, GenisoimageHardLinks) {
    checkVolume({"genisoimage", "-quiet", kImagePs1, false, true, false});
}
TEST_F(DiscCorpusTest, GenisoimageUdf) {
    checkVolume({"genisoimage", "-quiet -udf", kImagePs2, false, true, false});
}
TEST_F(DiscCorpusTest, Xorriso) {
    checkVolume({"xorriso", "-as mkisofs -quiet --norock", kImagePs1, false, false, false});
}
TEST_F(DiscCorpusTest, XorrisoJoliet) {
    checkVolume(
        {"xorriso", "-as mkisofs -quiet --norock -J", kImagePs1, false, false, false, true});
}
// Rock Ridge is xorriso's default.
TEST_F(DiscCorpusTest, XorrisoRockRidge) {
    checkVolume({"xorriso", "-as mkisofs -quiet", kImagePs1, true, true, false});
}
TEST_F(DiscCorpusTest, SectorsNoRecordNames) {
    checkVolume({"genisoimage", "-quiet", kImagePs1, false, false, true});
}

}  // namespace
}  // namespace Ostrak
