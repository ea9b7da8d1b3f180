// SPDX-License-Identifier: MIT
#include "core/string.h"

#include <gtest/gtest.h>

#include <string>

namespace Ostrak {
namespace {

// Selects which of String's integer conversions convert calls.
enum class Width { Int8, Int16, Int32, UInt32, UInt64 };

// One table row: bits is compared only when converts says the call succeeds.
struct ConversionCase {
    const char* text;
    Width width;
    bool forceHex;
    bool converts;
    std::uint64_t bits;  // the value's bit pattern within its width
};

// Calls the conversion of the given width on the whole text, with start 0 and length 0, and widens
// the result through the unsigned type of that width, so -1 as Int16 reads 0xFFFF rather than all
// ones in 64 bits.
bool convert(const String& text, Width width, bool forceHex, std::uint64_t& bits) {
    bool ok = false;
    switch (width) {
        case Width::Int8: {
            std::int8_t v;
            ok = text.toInt8(v, 0, 0, forceHex);
            bits = static_cast<std::uint8_t>(v);
            break;
        }
        case Width::Int16: {
            std::int16_t v;
            ok = text.toInt16(v, 0, 0, forceHex);
            bits = static_cast<std::uint16_t>(v);
            break;
        }
        case Width::Int32: {
            std::int32_t v;
            ok = text.toInt32(v, 0, 0, forceHex);
            bits = static_cast<std::uint32_t>(v);
            break;
        }
        case Width::UInt32: {
            std::uint32_t v;
            ok = text.toUInt32(v, 0, 0, forceHex);
            bits = v;
            break;
        }
        case Width::UInt64:
            ok = text.toUInt64(bits, 0, 0, forceHex);
            break;
    }
    return ok;
}

class IntegerConversionTest : public testing::TestWithParam<ConversionCase> {};

TEST_P(IntegerConversionTest, ConvertsOrRefuses) {
    const ConversionCase& c = GetParam();
    std::uint64_t bits = 0;
    // ASSERT ends the row when success differs from the table, so bits is not compared after an
    // unexpected result.
    ASSERT_EQ(convert(String(c.text), c.width, c.forceHex, bits), c.converts) << c.text;
    if (c.converts) {
        EXPECT_EQ(bits, c.bits) << c.text;
    }
}

// Hexadecimal is read with a 0x prefix or an h suffix, and a bare 0x gives 0. For signed widths a
// hex value may fill the width's unsigned range, as 0xFF does for Int8, while a decimal value must
// fit the signed range. forceHex reads plain digits as hexadecimal. A capital X, a trailing space
// and other stray characters are refused.
INSTANTIATE_TEST_SUITE_P(
    Table, IntegerConversionTest,
    testing::Values(ConversionCase{"-32768", Width::Int16, false, true, 0x8000},
                    ConversionCase{"32768", Width::Int16, false, false, 0},
                    ConversionCase{"32767", Width::Int16, false, true, 32767},
                    ConversionCase{"7FFFh", Width::Int16, false, true, 32767},
                    ConversionCase{"0x", Width::Int16, false, true, 0},
                    ConversionCase{"-1", Width::Int16, false, true, 0xFFFF},
                    ConversionCase{"0xFF", Width::Int8, false, true, 0xFF},
                    ConversionCase{"0x100", Width::Int8, false, false, 0},
                    ConversionCase{"-128", Width::Int8, false, true, 0x80},
                    ConversionCase{"-129", Width::Int8, false, false, 0},
                    ConversionCase{"128", Width::Int8, false, false, 0},
                    ConversionCase{"-", Width::Int8, false, false, 0},
                    ConversionCase{"", Width::Int32, false, false, 0},
                    ConversionCase{"-2147483648", Width::Int32, false, true, 0x80000000},
                    ConversionCase{"2147483648", Width::Int32, false, false, 0},
                    ConversionCase{"0xFFFFFFFF", Width::Int32, false, true, 0xFFFFFFFF},
                    ConversionCase{"4294967296", Width::UInt32, false, true, 0},
                    ConversionCase{"-1", Width::UInt32, false, false, 0},
                    ConversionCase{"12 ", Width::UInt32, false, false, 0},
                    ConversionCase{"1a", Width::UInt32, false, false, 0},
                    ConversionCase{"1a", Width::UInt32, true, true, 0x1A},
                    ConversionCase{"10", Width::UInt32, true, true, 0x10},
                    ConversionCase{"ffh", Width::UInt32, false, true, 0xFF},
                    ConversionCase{"0XFF", Width::UInt32, false, false, 0},
                    ConversionCase{"18446744073709551615", Width::UInt64, false, true,
                                   0xFFFFFFFFFFFFFFFFull},
                    ConversionCase{"18446744073709551616", Width::UInt64, false, false, 0},
                    ConversionCase{"0x10000000000000000", Width::UInt64, false, false, 0}));

TEST(StringConversionTest, RangesAndDoubles) {
    const String text("ab123cd");
    std::uint32_t value = 0;
    // Start 2 and length 3 take 123 from the middle of the text.
    EXPECT_TRUE(text.toUInt32(value, 2, 3));
    EXPECT_EQ(value, 123u);
    EXPECT_FALSE(text.toUInt32(value, 2, 6));  // leaves the text
    // equalsNumber reads the number from position 1 and compares it.
    EXPECT_TRUE(String("x42").equalsNumber(42, 1));
    EXPECT_FALSE(String("x42").equalsNumber(41, 1));

    double d = 0;
    EXPECT_TRUE(String("2.5").toDouble(d));
    EXPECT_EQ(d, 2.5);
    // A double must use the whole text: a trailing character or an empty text fails.
    EXPECT_FALSE(String("2.5x").toDouble(d));
    EXPECT_FALSE(String("").toDouble(d));
    EXPECT_TRUE(String("-1e3").equalsDouble(-1000.0));
}

struct FormatCase {
    String text;
    const char* expected;
};

TEST(StringFormatTest, DecimalAndHexadecimal) {
    // DecNumber pads to the given count of digits but never cuts, so 123 stays whole at two
    // digits. HexNumber adds an h with flag 0x01, a 0x prefix with 0x02 and the prefix alone with
    // 0x03. These flagged forms print capitals, while the 0x80 and plain forms print lowercase.
    const FormatCase cases[] = {
        {String(DecNumber(7, 2)), "07"},
        {String(DecNumber(0, 0)), "0"},
        {String(DecNumber(123, 2)), "123"},
        {String(HexNumber(0x1F, 8)), "0000001f"},
        {String(HexNumber(0x9340, 0x01, 0)), "9340h"},
        {String(HexNumber(0, 0x02, 0)), "0x0"},
        {String(HexNumber(0xAB, 0x03, 4)), "0x00AB"},
        {String(HexNumber(0xFFFFFFFFFFFFFFFFull, 0x80, 0)), "ffffffffffffffff"},
        {String(static_cast<std::int8_t>(-128)), "-128"},
        {String(-2147483647 - 1), "-2147483648"},
        {String(4294967295u), "4294967295"},
    };
    for (const FormatCase& c : cases) EXPECT_STREQ(c.text.c_str(), c.expected);
}

TEST(StringFormatTest, AppendPrependAndPieces) {
    String text("b");
    // Each call returns the String, so edits chain; append of an int writes it in decimal.
    text.prepend("a").append(-5).appendSpace().append(HexNumber(10, 0x01, 2));
    EXPECT_EQ(text, "ab-5 0Ah");
    String pieces;
    // appendPiece puts a space between pieces and appendPieceLine ends the line with CR LF; the
    // prepend forms put their piece first, followed by the same separator.
    pieces.appendPiece(String("x"))
        .appendPiece("y")
        .appendPiece(7u)
        .appendPieceLine(HexNumber(255, 0x02, 0));
    EXPECT_EQ(pieces, "x y 7 0xFF\r\n");
    pieces.prependPieceLine(1u).prependPiece("z");
    EXPECT_EQ(pieces, "z 1\r\nx y 7 0xFF\r\n");
    EXPECT_EQ(String("A") + String("b") + "C", "AbC");
}

TEST(StringEditTest, PositionsOutsideTheTextFailAndChangeNothing) {
    String text("abcdef");
    // A length past the end is cut to fit the text, but a start at or past the end fails.
    EXPECT_TRUE(text.erase(3, 100));
    EXPECT_EQ(text, "abc");
    text = "abcdef";
    EXPECT_FALSE(text.erase(6, 1));
    // insert and overwrite fail past the size, while at or before it they may extend the text, as
    // shown below.
    EXPECT_FALSE(text.insert(7, "x"));
    EXPECT_FALSE(text.overwrite(7, "x"));
    std::int64_t delta = 5;
    EXPECT_FALSE(text.replace(5, 2, "xy", 0, 2, delta));
    EXPECT_EQ(text, "abcdef");
    // Inserts one character taken from offset 1 of XYZ.
    EXPECT_TRUE(text.insert(6, "XYZ", 1, 1));
    EXPECT_EQ(text, "abcdefY");
    EXPECT_TRUE(text.overwrite(5, "123"));
    EXPECT_EQ(text, "abcde123");
    // Replacing 3 characters with the whole of "--" (length 0) sets delta to the change in size: 2
    // - 3 = -1.
    EXPECT_TRUE(text.replace(1, 3, String("--"), 0, 0, delta));
    EXPECT_EQ(delta, -1);
    EXPECT_EQ(text, "a--e123");
    // The edits keep the zero byte after the last character.
    EXPECT_EQ(text.c_str()[text.size()], '\0');
}

TEST(StringEditTest, TruncateSubstringAndCase) {
    String text("Hello World");
    EXPECT_TRUE(text.truncateBy(6));
    EXPECT_EQ(text, "Hello");
    EXPECT_FALSE(text.truncateBy(9));  // more than the size: emptied, reported
    EXPECT_EQ(text, "");

    const String source("Hello World");
    String out("keep");
    // A start past the end leaves out untouched; length 0 runs to the end, an overlong length
    // stops there, and out may be the source itself.
    source.substring(20, 2, out);
    EXPECT_EQ(out, "keep");
    source.substring(6, 0, out);
    EXPECT_EQ(out, "World");
    source.substring(0, 99, out);
    EXPECT_EQ(out, "Hello World");
    String self("abcdef");
    self.substring(2, 2, self);
    EXPECT_EQ(self, "cd");

    // The true argument lowercases the text; a byte above 127 is left as it is.
    EXPECT_EQ(String("MiXed \xC9", true), "mixed \xC9");
}

TEST(StringEditTest, SelfReferencesAreSafe) {
    String text("abc");
    // Inserting or appending a String into itself uses its content from before the edit, and
    // assigning from a pointer into its own storage works too.
    text.insert(1, text);
    EXPECT_EQ(text, "aabcbc");
    text.append(text);
    EXPECT_EQ(text, "aabcbcaabcbc");
    text = text.c_str() + 6;
    EXPECT_EQ(text, "aabcbc");
}

TEST(StringCompareTest, ZeroTerminatedComparisonAndMatchesAt) {
    String embedded("abc");
    embedded.appendChar('\0').append("x");
    EXPECT_EQ(embedded.size(), 5u);
    // Comparison stops at the first zero byte, so a String with a zero inside equals its part
    // before that byte; case counts.
    EXPECT_TRUE(String("abc") == embedded);
    EXPECT_FALSE(String("abC") == "abc");
    const String text("abcdef");
    EXPECT_TRUE(text.matchesAt("cd", 2, 2));
    EXPECT_TRUE(text.matchesAt("f", 5, 2));  // the final byte 0 counts
    // Three bytes from position 5 run past the terminator and do not match.
    EXPECT_FALSE(text.matchesAt("fg", 5, 3));
}

TEST(StringTest, GrowthIsExact) {
    String text;
    // Capacity counts the terminating byte and grows only to the size needed: 1 when empty, 5 for
    // four characters, then 6; clear keeps it.
    EXPECT_EQ(text.capacity(), 1u);
    text.append("abcd");
    EXPECT_EQ(text.capacity(), 5u);
    text.append("e");
    EXPECT_EQ(text.capacity(), 6u);
    text.clear();
    EXPECT_EQ(text.capacity(), 6u);
    // textAt reads from an offset up to the zero byte when the length is 0, or the given count of
    // bytes otherwise.
    EXPECT_EQ(String::textAt(Buffer("xyz\0w", 5), 1, 0), "yz");
    EXPECT_EQ(Buffer("xyz\0w", 5).textAt(0, 2), "xy");
}

}  // namespace
}  // namespace Ostrak
