// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "native/ravelin/imagecd.h"
#include "native/ravelin/utf16.h"
#include "native/ravelin/workfolder.h"

namespace Ostrak::Ravelin {
namespace {

// Relative names with either separator and dots inside a name pass. Parent steps, absolute and
// drive names, the empty name, three-dot components, components with a trailing space and device
// names such as nul, CON with an extension and com1 are refused; console and com10 are not device
// names.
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

// Numbers are padded to four digits, longer ones are kept whole, and the folder is joined with a
// backslash.
TEST(WorkFolderNames, NumberedNames) {
    EXPECT_EQ("0007", numberedName(7));
    EXPECT_EQ("f\\12345", numberedPath("f", 12345));
}

// Java hands names over as UTF-16; the file system gets their UTF-8 form, never the
// modified UTF-8 of JNI (NUL as two bytes, a supplementary character as six).
TEST(JavaNames, Utf16BecomesUtf8) {
    struct Case {
        std::u16string units;
        const char* utf8;  // nullptr: refused
    };
    // Characters of one to four UTF-8 bytes, up to U+10FFFF, convert. A lone high surrogate, a
    // lone low surrogate and a high surrogate followed by a non-surrogate are refused.
    const Case cases[] = {
        {u"box.cpt", "box.cpt"},
        {u"caf\u00e9", "caf\xc3\xa9"},
        {u"\u30c7\u30fc\u30bf", "\xe3\x83\x87\xe3\x83\xbc\xe3\x82\xbf"},
        {u"\U0001F3AE.cpt", "\xf0\x9f\x8e\xae.cpt"},
        {u"\U0010FFFF", "\xf4\x8f\xbf\xbf"},
        {std::u16string(1, u'\xd83c'), nullptr},
        {std::u16string{u'a', u'\xdf00', u'b'}, nullptr},
        {std::u16string{u'\xd83c', u'a'}, nullptr},
        {u"", ""},
    };
    for (const Case& c : cases) {
        std::string text;
        EXPECT_EQ(c.utf8 != nullptr, utf16ToUtf8(c.units, text)) << (c.utf8 ? c.utf8 : "refused");
        if (c.utf8 != nullptr) {
            EXPECT_EQ(c.utf8, text);
        }
    }
}

// The cue path replaces the last three characters with cue, or the whole name when it is shorter;
// the sheet names only the image's last component after either separator.
TEST(CueSheet, PathAndText) {
    EXPECT_EQ("d:\\x\\disc.cue", cuePathFor("d:\\x\\disc.bin"));
    EXPECT_EQ("imcue", cuePathFor("image"));
    EXPECT_EQ("cue", cuePathFor("ab"));
    EXPECT_EQ("FILE \"disc.bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\nINDEX 01 00:00:00",
              cueSheetFor("a/b\\disc.bin"));
    EXPECT_EQ("FILE \"disc.bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\nINDEX 01 00:00:00",
              cueSheetFor("disc.bin"));
}

// READ CD (0xBE) in MMC: bytes 2 to 5 hold the address big-endian and byte 8 a count of one
// sector, and 0xF8 in byte 9 requests sync, headers, user data and EDC/ECC, the full raw sector.
TEST(ReadCdCommand, OneRawSectorBigEndianAddress) {
    std::uint8_t cdb[Platform::kCdbLength];
    buildReadCdCommand(0x01020304, cdb);
    const std::uint8_t expected[Platform::kCdbLength] = {0xBE, 0, 1, 2, 3, 4, 0, 0, 1, 0xF8, 0, 0};
    EXPECT_TRUE(std::equal(cdb, cdb + Platform::kCdbLength, expected));
}

}  // namespace
}  // namespace Ostrak::Ravelin
