// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "native/ravelin/imagecd.h"
#include "native/ravelin/workfolder.h"

namespace Ostrak::Ravelin {
namespace {

TEST(WorkFolderNames, StayInsideTheFolder) {
    struct Case {
        const char* name;
        bool inside;
    };
    const Case cases[] = {
        {"box.cpt", true},      {"sub\\box.cpt", true},
        {"sub/box.cpt", true},  {"a..b", true},
        {".\\box", true},       {"..", false},
        {"..\\x", false},       {"sub/../../x", false},
        {"sub\\..", false},     {"\\abs", false},
        {"/etc/passwd", false}, {"C:x", false},
        {"C:\\x", false},       {"", false},
        {"sub\\...\\x", false}, {"sub\\.. \\x", false},
        {"nul", false},         {"sub\\CON.txt", false},
        {"com1", false},        {"console", true},
        {"com10", true},
    };
    for (const Case& c : cases) EXPECT_EQ(c.inside, isNameInsideFolder(c.name)) << c.name;
}

TEST(WorkFolderNames, LongNamesAreNotCut) {
    std::string name(300, 'n');
    EXPECT_EQ(".\\Patch\\" + name + "_\\0007",
              numberedPath(partsFolder(childPath(kWorkFolder, name)), 7));
    EXPECT_EQ("f\\12345", numberedPath("f", 12345));
}

TEST(CueSheet, PathAndText) {
    EXPECT_EQ("d:\\x\\disc.cue", cuePathFor("d:\\x\\disc.bin"));
    EXPECT_EQ("imcue", cuePathFor("image"));
    EXPECT_EQ("cue", cuePathFor("ab"));
    EXPECT_EQ("FILE \"disc.bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\nINDEX 01 00:00:00",
              cueSheetFor("a/b\\disc.bin"));
    EXPECT_EQ("FILE \"disc.bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\nINDEX 01 00:00:00",
              cueSheetFor("disc.bin"));
}

TEST(ReadCdCommand, OneRawSectorBigEndianAddress) {
    std::uint8_t cdb[Platform::kCdbLength];
    buildReadCdCommand(0x01020304, cdb);
    const std::uint8_t expected[Platform::kCdbLength] = {0xBE, 0, 1, 2, 3, 4, 0, 0, 1, 0xF8, 0, 0};
    EXPECT_TRUE(std::equal(cdb, cdb + Platform::kCdbLength, expected));
}

}  // namespace
}  // namespace Ostrak::Ravelin
