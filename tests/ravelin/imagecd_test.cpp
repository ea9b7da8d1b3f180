// SPDX-License-Identifier: MIT
#include "native/ravelin/imagecd.h"

#include <gtest/gtest.h>

#include "native/ravelin/filedrive.h"
#include "scratch.h"

namespace Ostrak::Ravelin {
namespace {

using namespace Testing;

class ImageCd : public ScratchTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ScratchTest::SetUp());
        folder = scratch();
        Platform::setCdDrives(&drives);
        ASSERT_TRUE(writeFile(drives.imagePath("R"), Bytes(3 * RawSector::size, 0x42)));
    }
    void TearDown() override {
        static_cast<void>(imageCdClose(state));
        Platform::setCdDrives(nullptr);
        ScratchTest::TearDown();
    }

    std::string folder;
    FileCdDrives drives{scratch()};
    ImageCdState state;
};

TEST_F(ImageCd, FailedInitLeavesNoDriveOpen) {
    // The drive opens but the image cannot be created in a missing folder.
    EXPECT_EQ(FileNotOpened, imageCdInit(state, "R", folder + "\\missing\\disc.bin"));
    EXPECT_EQ(DriveNotOpened, imageCdReadSector(state, 0));
    EXPECT_EQ(0u, imageCdSectorCount(state));
}

TEST_F(ImageCd, SecondInitEndsTheFirstImage) {
    ASSERT_EQ(Success, imageCdInit(state, "R", folder + "\\one.bin"));
    ASSERT_EQ(Success, imageCdReadSector(state, 0));
    ASSERT_EQ(Success, imageCdInit(state, "R", folder + "\\two.bin"));
    ASSERT_EQ(Success, imageCdReadSector(state, 1));
    EXPECT_EQ(RawSector::size, readFile(folder + "\\one.bin").size());
    // testDrive on something else closes the image being written.
    EXPECT_EQ(NotCdRomDrive, imageCdTestDrive(state, "QQ"));
    EXPECT_EQ(FileNotOpened, imageCdReadSector(state, 2));
    EXPECT_EQ(RawSector::size, readFile(folder + "\\two.bin").size());
}

}  // namespace
}  // namespace Ostrak::Ravelin

namespace Ostrak::Ravelin {
namespace {

// The machine's own drives: none of these names is a CD-ROM drive on any system
// ("C" is a fixed disk on Windows and names no optical drive elsewhere).
using SystemDrives = ScratchTest;

TEST_F(SystemDrives, NamesThatAreNoCdRom) {
    Platform::CdDrives& drives = Platform::cdDrives();
    for (const char* name : {"C", "c", "QQ", "", "/dev/null", "relative"})
        EXPECT_FALSE(drives.isCdRom(name)) << name;
    for (const char* name : {"QQ", "", "relative"}) EXPECT_EQ(nullptr, drives.open(name)) << name;
    ImageCdState state;
    const std::string& folder = scratch();
    EXPECT_EQ(NotCdRomDrive, imageCdInit(state, "C", folder + "\\disc.bin"));
    EXPECT_TRUE(Testing::exists(folder + "\\disc.cue"));
    EXPECT_FALSE(Testing::exists(folder + "\\disc.bin"));
}

}  // namespace
}  // namespace Ostrak::Ravelin
