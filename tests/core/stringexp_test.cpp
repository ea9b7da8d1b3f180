// SPDX-License-Identifier: MIT
#include "core/stringexp.h"

#include <gtest/gtest.h>

#include <string>

#include "core/console.h"
#include "core/error_codes.h"
#include "core/errors.h"

namespace Ostrak {
namespace {

class StringExpTest : public testing::Test {
protected:
    // Resets the shared global error record after each test, so a code left by one test cannot
    // satisfy or spoil the next test's checks.
    void TearDown() override { errorRecord = ErrorRecord(); }

    // Builds a line split on spaces and tabs with no comment character; the separators are set
    // after the text is assigned, as in every test here.
    static StringExp lineOf(const char* text) {
        StringExp line;
        line = String(text);
        line.setSeparators(" \t", "");
        return line;
    }

    // Copies word i into a std::string so EXPECT_EQ can compare it with a literal.
    static std::string wordOf(const StringExp& line, std::uint32_t i) {
        String out;
        line.word(i, out);
        return out.c_str();
    }

    // Checks the three fields each argument failure here sets; the argument counts words from 1,
    // so word 0 is argument 1.
    static void expectError(std::uint32_t code, std::uint32_t argument) {
        EXPECT_EQ(errorRecord.domain, ErrorDomain::Arguments);
        EXPECT_EQ(errorRecord.code, code);
        EXPECT_EQ(errorRecord.argument, argument);
    }
};

TEST_F(StringExpTest, QuotedWordsKeepTheirSeparators) {
    StringExp line = lineOf("FILE \"My Disc.bin\" BINARY");
    ASSERT_EQ(line.wordCount(), 3u);
    EXPECT_EQ(wordOf(line, 0), "FILE");
    EXPECT_EQ(wordOf(line, 1), "My Disc.bin");
    EXPECT_EQ(wordOf(line, 2), "BINARY");
    // "FILE " takes offsets 0 to 4 and the quote sits at 5, so start 6 is the first byte inside
    // the quotes, not the quote.
    EXPECT_EQ(line.wordStart(1), 6u);
    // A word past the last has length 0 rather than failing.
    EXPECT_EQ(line.wordLength(5), 0u);
}

TEST_F(StringExpTest, CommentsAndSeparatorSets) {
    StringExp line("  a\tb ; rest of line\nnext");
    line.setSeparators(" \t\n", ";");
    // Leading separators are skipped, and "a" and "b" are the only words: nothing from ";" on is
    // counted.
    ASSERT_EQ(line.wordCount(), 2u);
    EXPECT_EQ(wordOf(line, 1), "b");
    line = String("x;y z");  // a comment character inside a word takes the rest
    line.setSeparators(" ", ";");
    ASSERT_EQ(line.wordCount(), 1u);
    EXPECT_EQ(wordOf(line, 0), "x;y z");
    // The separators set above survive the assignment, so a leading ";" makes the whole line a
    // comment with no words.
    line = String(";all comment");
    EXPECT_EQ(line.wordCount(), 0u);
    StringExp none("a b");
    // With no separators at all, the whole text is one word, space included.
    none.setSeparators("", "");
    EXPECT_EQ(none.wordCount(), 1u);
    EXPECT_EQ(wordOf(none, 0), "a b");
}

TEST_F(StringExpTest, LinePatterns) {
    StringExp line = lineOf("FILE \"My Disc.bin\" BINARY");
    EXPECT_TRUE(line.matchLine("FILE", true, "BINARY", false));
    // A successful match leaves the record's code at 0.
    EXPECT_EQ(errorRecord.code, 0u);

    line = lineOf("FILE x.bin BINARY extra");
    EXPECT_FALSE(line.matchLine("FILE", true, "BINARY", false));
    // The first extra word is reported as argument 4, and the record's line is the cursor's line
    // number, 1 on the first line.
    expectError(kArgumentTooMany, 4);
    EXPECT_EQ(errorRecord.line, 1u);

    line = lineOf("FILE x.bin");
    EXPECT_FALSE(line.matchLine("FILE", true, "BINARY", false));
    // A missing last word is reported at argument 3, where it was expected.
    expectError(kArgumentMissing, 3);

    line = lineOf("track 01 AUDIO");
    // The comparison is case-sensitive: "track" fails against "TRACK", and the record keeps the
    // expected word as its text.
    EXPECT_FALSE(line.expectWord(0, "TRACK"));
    expectError(kArgumentNotTheWord, 1);
    EXPECT_EQ(errorRecord.text, "TRACK");

    // The second word is compared as a number, so "02" and hex "0x2" both equal 2, and uintWord
    // reads the same value back.
    for (const char* accepted : {"TRACK 02 AUDIO", "TRACK 0x2 AUDIO"}) {
        line = lineOf(accepted);
        EXPECT_TRUE(line.matchLineNumber("TRACK", 2, "AUDIO", false)) << accepted;
        EXPECT_EQ(line.uintWord(1), 2u);
    }
    line = lineOf("TRACK 3 AUDIO");
    EXPECT_FALSE(line.matchLineNumber("TRACK", 2, "AUDIO", false));
    expectError(kArgumentNotTheNumber, 2);
    EXPECT_EQ(ErrorReportText(errorRecord, kLanguageEnglish),
              "Line      1\nArgument  2\nError: The tested string argument is not a number equal "
              "to 2.");

    line = lineOf("INDEX 01 00:00:00");
    // With its third argument true the extra "00:00:00" is accepted; with false it is too many,
    // reported as argument 3.
    EXPECT_TRUE(line.matchLine2("INDEX", "01", true, false));
    EXPECT_FALSE(line.matchLine2("INDEX", "01", false, false));
    expectError(kArgumentTooMany, 3);
}

// The range picks char, short or long bounds: 0..200 does not fit a char, so its failure is a
// short one, and 0..40000 does not fit a short, so a long one. A non-number fails with the code
// for the picked type.
TEST_F(StringExpTest, IntegerChecksPickTheTypeFromTheRange) {
    struct Case {
        const char* word;
        IntRange range;
        bool ok;
        std::uint32_t code;
    };
    const Case cases[] = {
        {"150", IntRange(0, 200), true, 0},  // short: the range does not fit a char
        {"201", IntRange(0, 200), false, kArgumentShortOutOfRange},
        {"40001", IntRange(0, 40000), false, kArgumentLongOutOfRange},
        {"40000", IntRange(0, 40000), true, 0},
        {"x", IntRange(0, 100), false, kArgumentNotChar},
        {"x", IntRange(0, 1000), false, kArgumentNotShort},
        {"x", IntRange(), false, kArgumentNotLong},
        {"0xFF", IntRange(-1, 1), true, 0},  // the char -1
        {"5", IntRange(5, 1), false, kArgumentIntRangeInverted},
    };
    for (const Case& c : cases) {
        StringExp line = lineOf(c.word);
        EXPECT_EQ(line.readInt(0, c.range), c.ok) << c.word;
        EXPECT_EQ(errorRecord.code, c.code) << c.word;
        // Every failed check but a long that is not a number records its bounds.
        if (!c.ok && c.code != kArgumentNotLong && c.code != kArgumentIntRangeInverted) {
            EXPECT_EQ(errorRecord.min.i, c.range.min);
            EXPECT_EQ(errorRecord.max.i, c.range.max);
        }
    }
    StringExp line = lineOf("0xFF");
    EXPECT_EQ(line.intWord(0), 255);  // unconverted: read with the widest range
    ASSERT_TRUE(line.readInt(0, IntRange(-1, 1)));
    EXPECT_EQ(line.intWord(0), -1);  // the cached char
}

TEST_F(StringExpTest, UnsignedAndFloatChecks) {
    // Words 0 to 3 are "12", "-3", "1.5" and "abc".
    StringExp line = lineOf("12 -3 1.5 abc");
    EXPECT_TRUE(line.readUInt(0, UIntRange(0, 12)));
    // A successful read moves nextWord to the index after the word read.
    EXPECT_EQ(line.nextWord(), 1u);
    EXPECT_FALSE(line.readUInt(0, UIntRange(13, 20)));
    // 12 is below the minimum 13; the record carries both bounds in its unsigned members.
    expectError(kArgumentUnsignedOutOfRange, 1);
    EXPECT_EQ(errorRecord.max.u, 20u);
    EXPECT_FALSE(line.readUInt(1));
    expectError(kArgumentNotUnsigned, 2);
    // The inverted range (2, 1) gets its own code, reported for argument 1.
    EXPECT_FALSE(line.readUInt(0, UIntRange(2, 1)));
    expectError(kArgumentUIntRangeInverted, 1);
    EXPECT_TRUE(line.readDouble(2, DoubleRange(1.0, 2.0)));
    EXPECT_EQ(line.doubleWord(2), 1.5);
    EXPECT_FALSE(line.readDouble(2, DoubleRange(0.5, 1.0)));
    expectError(kArgumentFloatOutOfRange, 3);
    // Float bounds are kept in the record's d members.
    EXPECT_EQ(errorRecord.min.d, 0.5);
    EXPECT_FALSE(line.readDouble(3));
    expectError(kArgumentNotFloat, 4);
    // intWord of a word that is not a number gives 0.
    EXPECT_EQ(line.intWord(3), 0);
    EXPECT_FALSE(line.expectWord(4, "more"));  // after the last word
    expectError(kArgumentMissing, 5);
    // The earlier failed checks leave word 0's value as 12.
    EXPECT_EQ(line.uintWord(0), 12u);
}

TEST_F(StringExpTest, LineCursor) {
    // Three lines: "\r\n" ends the first, "\n" the second, and the third runs to the end of the
    // text.
    StringExp text = lineOf("one\r\ntwo words\nthree");
    EXPECT_EQ(text.lineNumber(), 1u);
    EXPECT_EQ(wordOf(text, 0), "one");  // "\r" ends the line
    ASSERT_TRUE(text.nextLine());
    EXPECT_EQ(text.lineNumber(), 2u);
    EXPECT_EQ(text.wordCount(), 2u);
    ASSERT_TRUE(text.nextLine());
    EXPECT_EQ(wordOf(text, 0), "three");
    EXPECT_FALSE(text.nextLine());  // no final "\n": the cursor stays
    EXPECT_EQ(text.lineNumber(), 3u);
    EXPECT_EQ(wordOf(text, 0), "three");

    StringExp ended = lineOf("a\n");
    ASSERT_TRUE(ended.nextLine());  // the last, empty line
    EXPECT_EQ(ended.wordCount(), 0u);
    // Nothing follows the empty last line, so the cursor cannot move again.
    EXPECT_FALSE(ended.nextLine());

    EXPECT_TRUE(text.gotoOffset(5));
    EXPECT_EQ(text.lineNumber(), 2u);
    // An offset past the end fails and leaves the line start at the text's size.
    EXPECT_FALSE(text.gotoOffset(100));
    EXPECT_EQ(text.lineStart(), text.size());
}

TEST_F(StringExpTest, EditsKeepTheCursorOnItsLine) {
    StringExp text = lineOf("first\nsecond line\nthird");
    ASSERT_TRUE(text.nextLine());
    ASSERT_TRUE(text.insertText(0, "inserted\n"));
    EXPECT_EQ(text.lineNumber(), 3u);
    EXPECT_EQ(wordOf(text, 0), "second");
    ASSERT_TRUE(text.eraseText(0, 9));
    EXPECT_EQ(text.lineNumber(), 2u);
    EXPECT_EQ(wordOf(text, 1), "line");
    ASSERT_TRUE(text.setByte(text.lineStart() + 6, '_'));  // touches the line: split again
    EXPECT_EQ(text.wordCount(), 1u);
    EXPECT_EQ(wordOf(text, 0), "second_line");
    std::int64_t delta = 0;
    // Five bytes "first" become three bytes "1st", so delta is 3 - 5 = -2 and the cursor's line
    // start moves from 6 to 4.
    ASSERT_TRUE(text.replaceText(0, 5, "1st", 0, 3, delta));
    EXPECT_EQ(delta, -2);
    EXPECT_EQ(wordOf(text, 0), "second_line");
    EXPECT_EQ(text.lineStart(), 4u);
}

TEST_F(StringExpTest, ConstructionResetsTheRecordContext) {
    // Fills the record with values a failed check could leave.
    errorRecord.code = kArgumentNotLong;
    errorRecord.argument = 3;
    errorRecord.min.i = 5;
    const StringExp fresh("x");
    EXPECT_EQ(errorRecord.code, 0u);
    EXPECT_EQ(errorRecord.argument, 0u);
    EXPECT_EQ(errorRecord.min.i, 0);
    EXPECT_EQ(fresh.lineNumber(), 1u);
}

}  // namespace
}  // namespace Ostrak
