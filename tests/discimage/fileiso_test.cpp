// The volume model: opening images made by the test builder, the file table, the
// lookups and the listing, and hostile volumes.
#include <gtest/gtest.h>

#include "core/errors.h"
#include "discimage/fileiso.h"
#include "image_builder.h"

namespace Ostrak {
namespace {

using Testing::BuiltImage;
using Testing::FileSpec;
using Testing::ImageSpec;

ImageSpec ps1Spec() {
    ImageSpec spec;
    spec.files = {
        {"SYSTEM.CNF", Testing::pattern(100, 1)},
        {"MOVIE/INTRO.STR", {}, 5},
        {"DATA/A.BIN", Testing::pattern(5000, 2)},
        {"DATA/SUB/B.BIN", Testing::pattern(70000, 3)},
        {"DATA/GONE.PCM", {}, 0, true, 123456},
        {"README.", Testing::pattern(10, 4)},
        {"ZLAST.DAT", Testing::pattern(3000, 5)},
    };
    spec.audioTracks = {40, 20};
    return spec;
}

class ImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = Testing::scratchFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    std::string at(const std::string& name) const { return folder_ + "/" + name; }
    Dir dir(const std::string& name) const { return Dir(at(name).c_str(), false, kPathFile); }
    // Writes the image (and for PS1 its CUE sheet) and returns the path to open.
    Dir store(const BuiltImage& image, const std::string& name, bool withCue) {
        Testing::writeFile(at(name + ".bin"), image.bytes);
        if (!withCue) return dir(name + ".bin");
        Testing::writeText(at(name + ".cue"), image.cueSheet(name + ".bin"));
        return dir(name + ".cue");
    }

    std::string folder_;
};

std::string text(const Dir& path) {
    return path.text().c_str();
}

TEST_F(ImageTest, Ps1FileTableFromCueSheet) {
    const BuiltImage image = Testing::buildImage(ps1Spec());
    FileIso iso(store(image, "game", true), kImagePs1);
    ASSERT_EQ(errorRecord.code, 0u) << errorRecord.code;
    EXPECT_EQ(iso.isoEnd(), std::uint64_t{image.dataSectors} * 2352);
    // Ordinary files by position, then the absent one, then the pseudo-rows.
    const char* order[] = {"SYSTEM.CNF", "MOVIE\\INTRO.STR", "DATA\\A.BIN", "DATA\\SUB\\B.BIN",
                           "README", "ZLAST.DAT", "_iso_end", "_extra_data", "DATA\\GONE.PCM"};
    ASSERT_EQ(iso.entryCount(), 9u);
    for (std::uint32_t i = 0; i < 9; ++i) {
        EXPECT_EQ(text(iso.entry(i).path), order[i]) << i;
    }
    EXPECT_EQ(iso.fileCount(), 6u);
    const IsoEntry& a = iso.entry(2);
    EXPECT_EQ(a.offset, std::uint64_t{image.file("DATA\\A.BIN").lba} * 2352);
    EXPECT_EQ(a.dataLength, 5000u);
    EXPECT_EQ(a.sizeInImage, 3u * 2352);
    EXPECT_TRUE(iso.entry(1).isXa);
    EXPECT_FALSE(a.isXa);
    EXPECT_TRUE(iso.entry(8).isAbsent);
    EXPECT_TRUE(iso.entry(6).isIsoEnd);
    EXPECT_EQ(iso.entry(6).sizeInImage, 2u * 2352);
    EXPECT_TRUE(iso.entry(7).isExtraData);
    EXPECT_EQ(iso.entry(7).offset + iso.entry(7).sizeInImage, image.bytes.size());
    EXPECT_EQ(iso.fileSize("DATA\\A.BIN"), 5000u);
    EXPECT_EQ(iso.fileSize("data\\a.bin"), 0u);
    EXPECT_EQ(iso.fileLba("DATA\\SUB\\B.BIN"), image.file("DATA\\SUB\\B.BIN").lba);
    EXPECT_TRUE(iso.hasFile("DATA\\GONE.PCM"));
    EXPECT_EQ(iso.fileSize("DATA\\GONE.PCM"), 0u);
    ASSERT_EQ(iso.trackCount(), 2u);
    EXPECT_EQ(iso.track(0).lba, image.dataSectors - 150);
}

}  // namespace
}  // namespace Ostrak
