// SPDX-License-Identifier: MIT
// Text split into lines and words, with checks that record precise errors.
#pragma once

#include <cfloat>
#include <cstdint>
#include <string>
#include <vector>

#include "core/string.h"

namespace Ostrak {

// Integer bounds of readInt; by default the whole signed 32-bit range.
struct IntRange {
    std::int32_t min = -2147483647 - 1;
    std::int32_t max = 2147483647;
    IntRange() = default;
    IntRange(std::int32_t min, std::int32_t max) : min(min), max(max) {}
    // Width kind 0 char, 1 short, any other long.
    explicit IntRange(std::uint8_t widthKind);
};

// Unsigned bounds of readUInt; by default 0 .. 2^64 - 1.
struct UIntRange {
    std::uint64_t min = 0;
    std::uint64_t max = UINT64_MAX;
    UIntRange() = default;
    UIntRange(std::uint64_t min, std::uint64_t max) : min(min), max(max) {}
    // Width kind 0: 0..255, 1: 0..65535, any other: 0 .. 2^64 - 1.
    explicit UIntRange(std::uint8_t widthKind);
};

// Bounds of readDouble; by default every finite double.
struct DoubleRange {
    double min = -DBL_MAX;
    double max = DBL_MAX;
    DoubleRange() = default;
    DoubleRange(double min, double max) : min(min), max(max) {}
};

// A String with a line cursor: the current line (from lineStart) is split into
// words at the separator characters; a double-quoted word keeps its separators;
// a comment character hides the rest of the line. Checks look at word i of the
// current line and, on failure, fill the error record (domain Arguments, the line
// number, argument i + 1, no file) and return false; on success they set nextWord
// to i + 1 and the code to 0. Construction, clear and reset put the cursor on line 1
// at offset 0 and zero the record's code, argument, min and max.
class StringExp : public String {
public:
    StringExp();
    StringExp(const StringExp& other);
    explicit StringExp(const String& text);
    StringExp(const char* text, bool lowerCase = false);
    template <TextNumber T>
    explicit StringExp(T value) : StringExp() {
        append(value);
    }
    explicit StringExp(DecNumber value);
    explicit StringExp(HexNumber value);
    ~StringExp() override = default;

    StringExp& operator=(const StringExp& other);
    // Copies the text, resets the cursor and splits the first line.
    StringExp& operator=(const String& text);
    StringExp& operator=(const char* text);

    // Empties the text and resets.
    void clear();
    // Resets the cursor without touching the text (no split).
    void reset();
    // Stores both sets ("\n" is dropped from separators) and splits the current line.
    void setSeparators(const char* separators, const char* commentChars = "");
    void splitLine();
    // To the line after the next "\n": lineNumber + 1 and split. False (cursor kept)
    // when no "\n" follows.
    [[nodiscard]] bool nextLine();
    // lineStart = pos, lineNumber recounted, split; false (lineStart = size) when
    // pos >= size.
    [[nodiscard]] bool gotoOffset(std::uint32_t pos);

    [[nodiscard]] std::uint32_t wordCount() const { return wordCount_; }
    [[nodiscard]] std::uint64_t wordStart(std::uint32_t i) const {
        return i < wordCount_ ? wordStarts_[i] : 0;
    }
    [[nodiscard]] std::uint64_t wordLength(std::uint32_t i) const {
        return i < wordCount_ ? wordLengths_[i] : 0;
    }
    [[nodiscard]] std::uint32_t lineStart() const { return lineStart_; }
    [[nodiscard]] std::uint32_t lineNumber() const { return lineNumber_; }
    [[nodiscard]] std::uint32_t nextWord() const { return nextWord_; }
    // Copies word i into out (out unchanged when i >= wordCount).
    void word(std::uint32_t i, String& out) const;

    // Word i exists and equals text exactly. Codes 1 (missing), 1025 (differs; text
    // stored in the record).
    [[nodiscard]] bool expectWord(std::uint32_t i, const char* text);
    // allowMore, or word i does not exist. Code 2.
    [[nodiscard]] bool expectEnd(std::uint32_t i, bool allowMore);
    // Codes 1; 3 (min > max); 257/258/259 not a char/short/long number (the type is
    // the narrowest of char, short, long that holds the range); 513/514/515 out of
    // range. The value is cached for intWord.
    [[nodiscard]] bool readInt(std::uint32_t i, IntRange range = IntRange());
    // Codes 1; 4; 260; 516.
    [[nodiscard]] bool readUInt(std::uint32_t i, UIntRange range = UIntRange());
    // Codes 1; 5; 261; 517 (bounds recorded as doubles).
    [[nodiscard]] bool readDouble(std::uint32_t i, DoubleRange range = DoubleRange());
    // The cached value of word i, converted with the widest range first when needed;
    // 0 when word i is missing or does not convert (recorded as above).
    [[nodiscard]] std::int32_t intWord(std::uint32_t i);
    [[nodiscard]] std::uint64_t uintWord(std::uint32_t i);
    [[nodiscard]] double doubleWord(std::uint32_t i);

    // Line patterns from word 0 (see FileTxt, which adds its path to the errors).
    // matchLine: w0, any word or the end (any1), w2, any word or the end (any3).
    [[nodiscard]] bool matchLine(const char* w0, bool any1, const char* w2, bool any3);
    // matchLine2: w0, w1, then two expectEnd checks.
    [[nodiscard]] bool matchLine2(const char* w0, const char* w1, bool any2, bool any3);
    // matchLineNumber: w0, an unsigned word equal to n (0..255; code 1026 with n as
    // min), w2, expectEnd(any3).
    [[nodiscard]] bool matchLineNumber(const char* w0, std::uint8_t n, const char* w2, bool any3);

    // Edits that keep the cursor on its line and the split current.
    bool setByte(std::uint32_t pos, char c);
    bool overwrite(std::uint32_t pos, const String& text, std::uint32_t srcPos = 0,
                   std::uint32_t length = 0);
    bool overwrite(std::uint32_t pos, const char* text, std::uint32_t srcPos = 0,
                   std::uint32_t length = 0);
    bool insertText(std::uint32_t pos, const char* text, std::uint32_t srcPos = 0,
                    std::uint32_t length = 0);
    bool insertText(std::uint32_t pos, const String& text, std::uint32_t srcPos = 0,
                    std::uint32_t length = 0);
    bool eraseText(std::uint32_t pos, std::uint32_t length);
    bool replaceText(std::uint32_t pos, std::uint32_t oldLength, const String& text,
                     std::uint32_t srcPos, std::uint32_t newLength, std::int64_t& delta);
    bool replaceText(std::uint32_t pos, std::uint32_t oldLength, const char* text,
                     std::uint32_t srcPos, std::uint32_t newLength, std::int64_t& delta);
    bool truncateBy(std::uint32_t n);

protected:
    // Raises an Arguments error for word i of the current line.
    void raiseWordError(std::uint32_t code, std::uint32_t i);
    // Hook for FileTxt: called after a line pattern failed.
    virtual void patternFailed() {}

private:
    enum class Cached : std::uint8_t { None, Int, UInt, Double };

    void resetCursor();
    // Moves pos on from the cursor as the split's scan does; false at the text's end.
    bool scan(std::uint32_t& pos, const std::string& set, bool skipMembers) const;
    [[nodiscard]] bool atLineEnd(std::uint32_t pos) const;
    // Re-places the cursor after an edit at pos that changed the size by delta.
    void followEdit(std::uint32_t pos, std::uint32_t oldLength, std::int64_t delta);
    [[nodiscard]] bool wordEquals(std::uint32_t i, const char* text) const;
    [[nodiscard]] String wordText(std::uint32_t i) const;
    void substringInto(std::uint32_t i, String& out) const;

    std::vector<std::uint64_t> wordStarts_;
    std::vector<std::uint64_t> wordLengths_;
    std::vector<std::uint64_t> wordValues_;
    std::vector<Cached> wordConverted_;
    std::string separators_;
    std::string commentChars_;
    std::uint32_t nextWord_ = 0;
    std::uint32_t wordCount_ = 0;
    std::uint32_t lineStart_ = 0;
    std::uint32_t lineNumber_ = 1;
};

}  // namespace Ostrak
