// SPDX-License-Identifier: MIT
// CHD disc images against chdman: each codec choice of `chdman createcd` reads back
// byte for byte as `chdman extractcd` writes the image, for a PS1 disc with an audio
// track and for a split set of a Mode 1 track, whose parity the codecs leave out, and
// an audio track with its pregap; damaged images give
// the error that names the file. The zstd codec, which Debian's chdman lacks, is
// checked on a hunk made here.
#include <gtest/gtest.h>
#include <zstd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/error_codes.h"
#include "core/errors.h"
#include "discimage/chd_image.h"
#include "discimage/ecc.h"
#include "discimage/edc.h"
#include "discimage/sector.h"
#include "oracle_tools.h"
#include "tests/support/files.h"
#include "tests/support/image_folder.h"

namespace Ostrak {
namespace {

using Testing::run;

// Raw Mode 1 sectors with text-like data (chdman fails on hunks that do not compress
// at all), valid EDC and parity.
std::vector<std::uint8_t> mode1Sectors(std::uint32_t count) {
    std::vector<std::uint8_t> bytes(std::size_t{count} * kChdSectorBytes);
    for (std::uint32_t lba = 0; lba < count; ++lba) {
        std::uint8_t* sector = bytes.data() + std::size_t{lba} * kChdSectorBytes;
        writeSyncHeader(sector, lba);
        sector[15] = 1;
        for (std::uint32_t i = 0; i < 2048; ++i) {
            sector[16 + i] = static_cast<std::uint8_t>('A' + (i / 5 + lba * 3) % 26);
        }
        const std::uint32_t edc = computeEdc(sector, 0, 2063);
        for (int i = 0; i < 4; ++i) {
            sector[2064 + i] = static_cast<std::uint8_t>(edc >> (8 * i));
        }
        computeEccP(sector + 12);
        computeEccQ(sector + 12);
    }
    return bytes;
}

class ChdTest : public Testing::FolderTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(FolderTest::SetUp());
        if (!Testing::haveTool("chdman")) {
            GTEST_SKIP() << "chdman is not installed";
        }
    }

    // A PS1 disc: a data track of a few files (one of XA sectors) and an audio track
    // behind a two-second pregap the BIN file does not hold.
    std::string writePs1Disc() {
        Testing::ImageLayout layout;
        layout.files = {{"DATA/A.BIN", Testing::pattern(70000, 1)},
                        {"B.STR", {}, 30},
                        {"C.TXT", std::vector<std::uint8_t>(9000, 0)}};
        layout.audioTracks = {45};
        store(Testing::buildImage(layout), "ps1", true);
        return at("ps1.cue");
    }

    // A redump-style split set: a Mode 1 data track of 101 sectors (not a multiple of
    // the 4-frame track alignment) with valid EDC and parity, so the codecs leave the
    // parity out, and an audio track in a file of its own that holds its pregap.
    // (chdman 0.251 writes broken images of fewer than about 100 frames.)
    std::string writeSplitDisc() {
        std::vector<std::uint8_t> audio(std::size_t{41} * kChdSectorBytes);
        for (std::size_t i = 0; i + 1 < audio.size(); i += 2) {
            const auto sample = static_cast<std::uint16_t>((i / 4 % 200) * 150);  // a sawtooth
            audio[i] = static_cast<std::uint8_t>(sample);
            audio[i + 1] = static_cast<std::uint8_t>(sample >> 8);
        }
        Testing::writeFile(at("split-1.bin"), mode1Sectors(101));
        Testing::writeFile(at("split-2.bin"), audio);
        Testing::writeText(
            at("split.cue"),
            "FILE \"split-1.bin\" BINARY\r\n  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n"
            "FILE \"split-2.bin\" BINARY\r\n  TRACK 02 AUDIO\r\n    INDEX 00 00:00:00\r\n"
            "    INDEX 01 00:00:10\r\n");
        return at("split.cue");
    }

    // createcd with codec ("" for chdman's default choice); the CHD's path, or "" when
    // this chdman does not have the codec.
    std::string create(const std::string& cue, const std::string& codec, const std::string& name) {
        std::string chd = at(name + ".chd");
        const std::string option = codec.empty() ? "" : " -c " + codec;
        const std::string log =
            run("chdman createcd -f -i '" + cue + "' -o '" + chd + "'" + option);
        if (log.find("Invalid compressor") != std::string::npos) {
            return "";
        }
        EXPECT_TRUE(std::filesystem::exists(chd)) << log;
        return chd;
    }

    std::vector<std::uint8_t> extract(const std::string& chd, const std::string& name) {
        const std::string bin = at(name + "-out.bin");
        const std::string log = run("chdman extractcd -f -i '" + chd + "' -o '" +
                                    at(name + "-out.cue") + "' -ob '" + bin + "'");
        EXPECT_TRUE(std::filesystem::exists(bin)) << log;
        return Testing::readFile(bin);
    }

    static std::unique_ptr<ChdImage> openChd(const std::string& path) {
        return ChdImage::open(std::make_unique<FileImage>(Dir(path.c_str(), false, kPathFile)));
    }

    // The whole image read in pieces that cross frames, hunks and tracks.
    static std::vector<std::uint8_t> readAll(const ChdImage& image) {
        std::uint64_t size = 0;
        EXPECT_TRUE(image.size(size));
        std::vector<std::uint8_t> bytes;
        Buffer piece;
        for (std::uint64_t pos = 0; pos < size;) {
            const auto length =
                static_cast<std::uint32_t>(std::min<std::uint64_t>(size - pos, 50001));
            if (!image.read(pos, length, piece)) {
                ADD_FAILURE() << "read at " << pos << " failed, code " << errorRecord.code;
                break;
            }
            bytes.insert(bytes.end(), piece.data(), piece.data() + piece.size());
            pos += length;
        }
        return bytes;
    }
};

TEST_F(ChdTest, EachCodecReadsAsChdmanExtractsIt) {
    const std::string ps1 = writePs1Disc();
    const std::string split = writeSplitDisc();
    std::vector<std::uint8_t> splitBins = Testing::readFile(at("split-1.bin"));
    const std::vector<std::uint8_t> audio = Testing::readFile(at("split-2.bin"));
    splitBins.insert(splitBins.end(), audio.begin(), audio.end());
    for (const std::string codec : {"", "cdlz", "cdzl", "cdfl", "cdzs", "none"}) {
        SCOPED_TRACE("codec " + (codec.empty() ? std::string("default") : codec));
        for (const std::string& cue : {ps1, split}) {
            const std::string name = std::filesystem::path(cue).stem().string() + "-" + codec;
            const std::string chd = create(cue, codec, name);
            if (chd.empty()) {
                std::printf("chdman has no codec %s\n", codec.c_str());
                continue;
            }
            const std::unique_ptr<ChdImage> image = openChd(chd);
            ASSERT_NE(image, nullptr) << "code " << errorRecord.code;
            const std::vector<std::uint8_t> bytes = readAll(*image);
            EXPECT_TRUE(bytes == extract(chd, name)) << name;
            const std::vector<ChdTrack>& tracks = image->tracks();
            ASSERT_EQ(tracks.size(), 2U);
            EXPECT_EQ(tracks[1].type, ChdTrackType::Audio);
            if (cue == split) {
                EXPECT_TRUE(bytes == splitBins);
                EXPECT_EQ(tracks[0].type, ChdTrackType::Mode1Raw);
                EXPECT_EQ(tracks[1].pregap, 10U);
                EXPECT_TRUE(tracks[1].pregapStored);
            } else {
                EXPECT_EQ(tracks[1].pregap, 150U);
                EXPECT_FALSE(tracks[1].pregapStored);
            }
        }
    }
}

// Bytes written over a CHD file, and what opening or reading it then gives.
struct Patch {
    const char* name;
    std::uint64_t at;  // for the map: from the map's start
    bool inMap;
    std::vector<std::uint8_t> bytes;
    std::uint32_t code;
    bool failsAtOpen;
};

TEST_F(ChdTest, DamagedImagesNameTheFile) {
    const std::string chd = create(writePs1Disc(), "cdlz", "lzma");
    const std::vector<std::uint8_t> good = Testing::readFile(chd);
    ChdHeader header;
    ASSERT_EQ(parseChdHeader(good.data(), good.size(), header), ChdFault::None);
    std::vector<ChdHunk> map;
    ASSERT_EQ(decodeChdMap(header, good.data() + header.mapOffset, good.size() - header.mapOffset,
                           good.size(), map),
              ChdFault::None);
    const auto hunk = std::find_if(map.begin(), map.end(),
                                   [](const ChdHunk& h) { return h.kind == ChdHunkKind::Codec0; });
    ASSERT_NE(hunk, map.end());
    // A byte of the LZMA data whose change still decodes (raw LZMA has no check of its
    // own), so that only the hunk's CRC tells.
    ChdHunkDecoder decoder(header.hunkBytes);
    const std::vector<std::uint8_t> hunkData(
        good.begin() + static_cast<std::ptrdiff_t>(hunk->offset),
        good.begin() + static_cast<std::ptrdiff_t>(hunk->offset + hunk->length));
    std::vector<std::uint8_t> expected(header.hunkBytes);
    ASSERT_TRUE(
        decoder.decode(header.codecs[0], hunkData.data(), hunkData.size(), expected.data()));
    std::vector<std::uint8_t> out(header.hunkBytes);
    std::uint64_t silent = 0;
    for (std::uint32_t i = 16; silent == 0 && i < hunk->length; ++i) {
        std::vector<std::uint8_t> bytes = hunkData;
        bytes[i] ^= 0x10;
        if (decoder.decode(header.codecs[0], bytes.data(), bytes.size(), out.data()) &&
            out != expected) {
            silent = hunk->offset + i;
        }
    }
    ASSERT_NE(silent, 0U);

    const Patch patches[] = {
        {"hunk CRC",
         silent,
         false,
         {static_cast<std::uint8_t>(good[silent] ^ 0x10)},
         kFileDamaged,
         false},
        // The sectors part's length, past the end of the hunk.
        {"hunk length",
         hunk->offset + (header.hunkBytes / kChdFrameBytes + 7) / 8,
         false,
         {0xFF, 0xFF},
         kFileDamaged,
         false},
        {"map check value", 10, true, {0x12, 0x34}, kFileDamaged, true},
        {"map length", 0, true, {0x7F, 0, 0, 0}, kFileDamaged, true},
        {"codec tag", 16, false, {'x', 'y', 'z', 'w'}, kFileUnsupported, true},
        {"version", 12, false, {0, 0, 0, 4}, kFileUnsupported, true},
        {"parent", 104, false, {0xAB, 0xCD}, kFileNeedsParent, true},
    };
    for (const Patch& patch : patches) {
        SCOPED_TRACE(patch.name);
        std::vector<std::uint8_t> bytes = good;
        const std::uint64_t at = patch.at + (patch.inMap ? header.mapOffset : 0);
        std::memcpy(bytes.data() + at, patch.bytes.data(), patch.bytes.size());
        const std::string path = this->at(std::string(patch.name) + ".chd");
        const Dir name = dir(std::string(patch.name) + ".chd");
        Testing::writeFile(path, bytes);
        std::unique_ptr<ChdImage> image = openChd(path);
        if (!patch.failsAtOpen) {
            ASSERT_NE(image, nullptr);
            std::uint64_t size = 0;
            ASSERT_TRUE(image->size(size));
            Buffer out;
            EXPECT_FALSE(image->read(0, static_cast<std::uint32_t>(size), out));
        } else {
            EXPECT_EQ(image, nullptr);
        }
        EXPECT_EQ(errorRecord.domain, ErrorDomain::Files);
        EXPECT_EQ(errorRecord.code, patch.code);
        EXPECT_EQ(Testing::text(errorRecord.file), Testing::text(name));
        if (patch.code == kFileNeedsParent) {
            EXPECT_EQ(std::string(errorRecord.text.c_str()), "abcd" + std::string(36, '0'));
        }
    }

    // Cut inside the map, which chdman writes after the hunks.
    std::vector<std::uint8_t> cut(
        good.begin(), good.begin() + static_cast<std::ptrdiff_t>(header.mapOffset + 20));
    Testing::writeFile(at("cut.chd"), cut);
    EXPECT_EQ(openChd(at("cut.chd")), nullptr);
    EXPECT_EQ(errorRecord.code, kFileDamaged);
}

TEST_F(ChdTest, ContentDecidesNotTheName) {
    Testing::writeFile(at("disc.chd"), Testing::pattern(4096, 3));
    FileImage notChd(dir("disc.chd"));
    EXPECT_FALSE(ChdImage::recognise(notChd));
    EXPECT_FALSE(errorRecord.failed());
    const std::string chd = create(writePs1Disc(), "cdzl", "x");
    std::filesystem::rename(chd, at("disc.bin"));
    EXPECT_TRUE(ChdImage::recognise(FileImage(dir("disc.bin"))));
}

// imagetool on a CHD (named as a BIN file: the content decides) lists and extracts what
// it does from the BIN/CUE pair, and refuses the commands that do not read CHDs yet.
TEST_F(ChdTest, ImagetoolReadsTheChdLikeItsBinCue) {
    const std::string cue = writePs1Disc();
    std::filesystem::rename(create(cue, "", "tool"), at("tool.bin"));
    const auto tool = [this](const std::string& arguments, int& status) {
        const std::string log = at("tool.log");
        status = std::system(
            ("cd '" + folder_ + "' && '" OSTRAK_IMAGETOOL "' " + arguments + " >'" + log + "' 2>&1")
                .c_str());
        const std::vector<std::uint8_t> text = Testing::readFile(log);
        return std::string(text.begin(), text.end());
    };
    int status = 0;
    const std::string listing = tool("list tool.bin", status);
    EXPECT_EQ(status, 0) << listing;
    EXPECT_EQ(listing, tool("list ps1.cue", status));
    EXPECT_NE(listing.find("A.BIN"), std::string::npos) << listing;
    EXPECT_EQ(tool("extract tool.bin 'DATA\\A.BIN' a.bin", status), "");
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(Testing::readFile(at("a.bin")) == Testing::pattern(70000, 1));
    for (const char* command : {"verify tool.bin", "rebuild tool.bin new.bin"}) {
        const std::string refusal = tool(command, status);
        EXPECT_NE(status, 0) << command;
        EXPECT_NE(refusal.find("does not take a CHD image"), std::string::npos) << refusal;
    }
}

// The zstd codec, which Debian's chdman does not write: a hunk made here of zstd frames,
// with frame 1's sync and parity left out as the codecs leave them.
TEST(ChdCodecTest, ZstdHunkWithParityLeftOut) {
    constexpr std::uint32_t kFrames = 8;
    std::vector<std::uint8_t> sectors = mode1Sectors(kFrames);
    const std::vector<std::uint8_t> subcode =
        Testing::pattern(std::size_t{kFrames} * kChdSubcodeBytes, 4);
    std::vector<std::uint8_t> expected;
    for (std::uint32_t frame = 0; frame < kFrames; ++frame) {
        const auto at = static_cast<std::ptrdiff_t>(frame) * kChdSectorBytes;
        expected.insert(expected.end(), sectors.begin() + at,
                        sectors.begin() + at + kChdSectorBytes);
        const auto sub = static_cast<std::ptrdiff_t>(frame) * kChdSubcodeBytes;
        expected.insert(expected.end(), subcode.begin() + sub,
                        subcode.begin() + sub + kChdSubcodeBytes);
    }
    std::memset(sectors.data() + kChdSectorBytes, 0, 12);
    std::memset(sectors.data() + kChdSectorBytes + 2076, 0, kChdSectorBytes - 2076);

    const auto compress = [](const std::vector<std::uint8_t>& in) {
        std::vector<std::uint8_t> out(ZSTD_compressBound(in.size()));
        out.resize(ZSTD_compress(out.data(), out.size(), in.data(), in.size(), 3));
        return out;
    };
    const std::vector<std::uint8_t> packedSectors = compress(sectors);
    const std::vector<std::uint8_t> packedSubcode = compress(subcode);
    std::vector<std::uint8_t> hunk = {0x02, static_cast<std::uint8_t>(packedSectors.size() >> 8),
                                      static_cast<std::uint8_t>(packedSectors.size())};
    hunk.insert(hunk.end(), packedSectors.begin(), packedSectors.end());
    hunk.insert(hunk.end(), packedSubcode.begin(), packedSubcode.end());

    ChdHunkDecoder decoder(kFrames * kChdFrameBytes);
    std::vector<std::uint8_t> out(expected.size());
    ASSERT_TRUE(decoder.decode(chdTag("cdzs"), hunk.data(), hunk.size(), out.data()));
    EXPECT_TRUE(out == expected);
    hunk.pop_back();
    EXPECT_FALSE(decoder.decode(chdTag("cdzs"), hunk.data(), hunk.size(), out.data()));
}

}  // namespace
}  // namespace Ostrak
