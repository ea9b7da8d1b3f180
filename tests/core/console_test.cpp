// SPDX-License-Identifier: MIT
#include "core/console.h"

#include <gtest/gtest.h>

#include <string>

#include "core/string.h"
#include "platform/console.h"
#include "tests/core/console_capture.h"

namespace Ostrak {
namespace {

using Testing::ConsoleCaptureScope;

// "é" (0xE9) and "«" (0xAB) in Windows Latin-1.
constexpr const char* kFrenchText =
    "D\xE9j\xE0 \xAB"
    "fini\xBB.";

// Bytes below 0x80 map to themselves. Of the 128 high bytes, exactly 46 have a nonzero entry, and
// zero means no mapping, as with 0xAB and 0xC6.
TEST(ConsoleTableTest, MapsTheFortySixLettersAndSignsOnly) {
    int mapped = 0;
    for (int byte = 0x80; byte < 0x100; ++byte) mapped += ConsoleTable[byte] != 0;
    EXPECT_EQ(mapped, 46);
    // ASSERT ends the test at the first wrong entry instead of reporting up to 128 failures.
    for (int byte = 0; byte < 0x80; ++byte) ASSERT_EQ(ConsoleTable[byte], byte);
    const std::pair<std::uint8_t, std::uint8_t> samples[] = {
        {0xE9, 0x82}, {0xE8, 0x8A}, {0xE0, 0x85}, {0xE7, 0x87}, {0xC9, 0x90},
        {0xB0, 0xF8}, {0xFC, 0x81}, {0xAB, 0x00}, {0xC6, 0x00}};
    for (const auto& [latin1, codePage850] : samples) EXPECT_EQ(ConsoleTable[latin1], codePage850);
}

// Goes beyond ConsoleTable: « (0xAB) becomes 0xAE and » (0xBB) becomes 0xAF, although the table
// holds 0 for 0xAB. Bytes 0x80 and 0x81 have no character here, so each becomes '?'.
TEST(ConsoleConversionTest, CodePage850CompletesWhatTheTableLacks) {
    String out;
    ConvertToCodePage850(kFrenchText, out);
    // «, » and every other unmapped character get their own code, so nothing is cut.
    EXPECT_EQ(std::string(out.c_str()),
              "D\x82j\x85 \xAE"
              "fini\xAF.");
    ConvertToCodePage850("\x80\x81", out);
    EXPECT_EQ(std::string(out.c_str()), "??");
}

// A Latin-1 byte becomes two UTF-8 bytes, so é 0xE9 gives C3 A9, and 0x80 gives the three-byte
// euro sign. The pair C3 A9 is already valid UTF-8, so it is kept as one character rather than
// re-encoded as two.
TEST(ConsoleConversionTest, Utf8ReEncodesLatin1AndKeepsUtf8) {
    String out;
    ConvertToUtf8(kFrenchText, out);
    EXPECT_EQ(std::string(out.c_str()),
              "D\xC3\xA9j\xC3\xA0 \xC2\xAB"
              "fini\xC2\xBB.");
    ConvertToUtf8("\x80 caf\xC3\xA9", out);  // euro sign; a file name already in UTF-8
    EXPECT_EQ(std::string(out.c_str()), "\xE2\x82\xAC caf\xC3\xA9");
}

// The bytes that reach the console for a French text: code page 850 on the Windows
// console, UTF-8 on a POSIX terminal.
TEST(PrintTest, FrenchTextReachesTheConsoleInItsEncoding) {
    // The expected bytes depend on the encoding the platform reports at run time, so both branches
    // describe the same French text.
    ConsoleCaptureScope console({}, kLanguageFrench);
    Print(kFrenchText);
    if (Platform::consoleEncoding() == Platform::ConsoleEncoding::CodePage850) {
        EXPECT_EQ(console.output(),
                  "D\x82j\x85 \xAE"
                  "fini\xAF.");
    } else {
        EXPECT_EQ(console.output(),
                  "D\xC3\xA9j\xC3\xA0 \xC2\xAB"
                  "fini\xC2\xBB.");
    }
}

// With English selected, PrintLang prints its first text. On a UTF-8 terminal even English bytes
// are re-encoded.
TEST(PrintTest, AsciiIsPrintedUnchangedAndPrintLangFollowsLanguage) {
    {
        ConsoleCaptureScope console({}, kLanguageEnglish);
        Print("plain\n");
        PrintLang("english \xE9",
                  "fran\xE7"
                  "ais");
        if (Platform::consoleEncoding() == Platform::ConsoleEncoding::CodePage850) {
            EXPECT_EQ(console.output(), "plain\nenglish \xE9");  // English bytes untouched
        } else {
            EXPECT_EQ(console.output(), "plain\nenglish \xC3\xA9");
        }
    }
    {
        // With French selected, the second text is printed and its ç (0xE7) is converted, giving
        // 0x87 on code page 850 or C3 A7 in UTF-8.
        ConsoleCaptureScope console({}, kLanguageFrench);
        // The String overload of PrintLang must behave like the const char* one.
        PrintLang(String("english"), String("fran\xE7"
                                            "ais"));
        if (Platform::consoleEncoding() == Platform::ConsoleEncoding::CodePage850) {
            EXPECT_EQ(console.output(),
                      "fran\x87"
                      "ais");
        } else {
            EXPECT_EQ(console.output(),
                      "fran\xC3\xA7"
                      "ais");
        }
    }
}

// The three accepted identifiers share the low byte 0x0C and differ only in their upper bits; the
// two rejected ones have other low bytes.
TEST(LanguageTest, WindowsLanguageIdentifiers) {
    EXPECT_TRUE(Platform::isFrenchLanguageId(0x040C));
    EXPECT_TRUE(Platform::isFrenchLanguageId(0x080C));  // French, Belgium
    EXPECT_TRUE(Platform::isFrenchLanguageId(0x0C0C));
    EXPECT_FALSE(Platform::isFrenchLanguageId(0x0409));
    EXPECT_FALSE(Platform::isFrenchLanguageId(0x0407));
}

// The rows trace precedence. A set LC_ALL overrides the French values below it, and "C" counts as
// a set value. An empty string falls through to the next variable. "fry_NL" is rejected, so "fr"
// must be the whole language part rather than a prefix. All null gives English.
TEST(LanguageTest, PosixLocalesInOrderOfPrecedence) {
    struct Case {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        bool french;
    };
    const Case cases[] = {
        {nullptr, nullptr, "fr_FR.UTF-8", true},
        {nullptr, nullptr, "fr", true},
        {nullptr, "fr_BE@euro", "en_US", true},
        {"en_GB.UTF-8", "fr_FR", "fr_FR", false},
        {"", "", "fr_CA", true},  // empty counts as unset
        {"C", nullptr, "fr_FR", false},
        {nullptr, nullptr, "fry_NL", false},
        {nullptr, nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Platform::isFrenchLocale(c.lcAll, c.lcMessages, c.lang), c.french)
            << (c.lang ? c.lang : "(null)");
    }
}

// kLanguageUndecided makes GetLanguage ask the platform, while a value already set is returned as
// is. Language is global, so it is restored at the end for later tests.
TEST(LanguageTest, DecidedOnceAndKeptWhenSet) {
    const std::uint8_t saved = Language;
    Language = kLanguageUndecided;
    const std::uint8_t decided = GetLanguage();
    EXPECT_EQ(decided, Platform::userLanguageIsFrench() ? kLanguageFrench : kLanguageEnglish);
    Language = kLanguageFrench;
    EXPECT_EQ(GetLanguage(), kLanguageFrench);
    Language = saved;
}

// The third read meets "x9" and fails without consuming the 'x'. consoleSkipLine then eats through
// the newline and returns true. A second skip, at the end of input, returns false, and
// consoleReadChar then returns -1.
TEST(ConsoleInputTest, NumbersAreReadLikePercentLd) {
    ConsoleCaptureScope console("  42\n-7 x9\n");
    long value = 0;
    EXPECT_TRUE(Platform::consoleReadNumber(value));
    EXPECT_EQ(value, 42);
    EXPECT_TRUE(Platform::consoleReadNumber(value));
    EXPECT_EQ(value, -7);
    EXPECT_FALSE(Platform::consoleReadNumber(value));
    EXPECT_EQ(Platform::consoleReadChar(), 'x');  // the offending text stays unread
    EXPECT_TRUE(Platform::consoleSkipLine());
    EXPECT_FALSE(Platform::consoleSkipLine());
    EXPECT_EQ(Platform::consoleReadChar(), -1);
}

}  // namespace
}  // namespace Ostrak
