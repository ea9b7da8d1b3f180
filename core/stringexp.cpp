// SPDX-License-Identifier: MIT
#include "core/stringexp.h"

#include <cstring>

#include "core/error_codes.h"
#include "core/errors.h"

namespace Ostrak {

IntRange::IntRange(std::uint8_t widthKind) {
    if (widthKind == 0) {
        // Width kind 0 sets the signed 8-bit bounds and 1 the signed 16-bit bounds; any other kind
        // leaves the member initializers in place, the full signed 32-bit range.
        min = -128, max = 127;
    } else if (widthKind == 1) {
        min = -32768, max = 32767;
    }
}

UIntRange::UIntRange(std::uint8_t widthKind) {
    if (widthKind == 0) {
        // min is never set here, so every width kind keeps the lower bound 0.
        max = 255;
    } else if (widthKind == 1) {
        max = 65535;
    }
}

// No split happens at construction, so wordCount stays 0 until splitLine, setSeparators, an
// assignment, a line move or an edit splits the current line.
StringExp::StringExp() { resetCursor(); }

StringExp::StringExp(const StringExp& other)
    : String(other),
      wordStarts_(other.wordStarts_),
      wordLengths_(other.wordLengths_),
      wordValues_(other.wordValues_),
      wordConverted_(other.wordConverted_),
      separators_(other.separators_),
      commentChars_(other.commentChars_),
      nextWord_(other.nextWord_),
      wordCount_(other.wordCount_),
      lineStart_(other.lineStart_),
      lineNumber_(other.lineNumber_) {
    resetCursor();
}

StringExp::StringExp(const String& text) : String(text) { resetCursor(); }

StringExp::StringExp(const char* text, bool lowerCase) : String(text, lowerCase) { resetCursor(); }

StringExp::StringExp(DecNumber value) : String(value) { resetCursor(); }

StringExp::StringExp(HexNumber value) : String(value) { resetCursor(); }

StringExp& StringExp::operator=(const StringExp& other) {
    if (this != &other) {
        String::operator=(other);
        separators_ = other.separators_;
        commentChars_ = other.commentChars_;
        resetCursor();
        splitLine();
    }
    return *this;
}

StringExp& StringExp::operator=(const String& text) {
    // Assigning a plain String keeps this object's separators and comment characters and splits
    // with them.
    String::operator=(text);
    resetCursor();
    splitLine();
    return *this;
}

StringExp& StringExp::operator=(const char* text) {
    String::operator=(text);
    resetCursor();
    splitLine();
    return *this;
}

void StringExp::resetCursor() {
    // The word vectors are not shrunk; wordCount_ 0 marks them empty, and splitLine reuses their
    // slots.
    nextWord_ = 0;
    wordCount_ = 0;
    lineStart_ = 0;
    lineNumber_ = 1;
    errorRecord.code = 0;
    errorRecord.argument = 0;
    errorRecord.min.u = 0;
    errorRecord.max.u = 0;
}

void StringExp::clear() {
    // String::clear keeps the capacity, and resetCursor keeps the word slots, so refilling reuses
    // both.
    String::clear();
    resetCursor();
}

void StringExp::reset() { resetCursor(); }

void StringExp::setSeparators(const char* separators, const char* commentChars) {
    separators_.clear();
    for (const char* c = separators; c != nullptr && *c != '\0'; ++c) {
        // A "\n" is dropped because splitLine already stops at "\n" and "\r"; a null separators
        // pointer leaves an empty set, and then the whole line up to its end is one word.
        if (*c != '\n') separators_.push_back(*c);
    }
    commentChars_ = commentChars == nullptr ? "" : commentChars;
    splitLine();
}

bool StringExp::atLineEnd(std::uint32_t pos) const {
    // "\r" counts as an end too, so a "\r\n" line ends its words at the "\r".
    return pos >= size_ || data_[pos] == '\n' || data_[pos] == '\r';
}

// Stops at the line end or at the first character whose membership in set differs from
// skipMembers. A comment character is checked before membership, so one in both sets acts as a
// comment. Once a comment starts, everything up to the line end is passed over. False only when
// the text ends first.
bool StringExp::scan(std::uint32_t& pos, const std::string& set, bool skipMembers) const {
    bool inComment = false;
    for (; pos < size_; ++pos) {
        const char c = static_cast<char>(data_[pos]);
        if (c == '\n' || c == '\r') return true;
        if (inComment) continue;
        if (commentChars_.find(c) != std::string::npos) {
            inComment = true;
            continue;
        }
        const bool member = set.find(c) != std::string::npos;
        if (member != skipMembers) return true;
    }
    return false;
}

void StringExp::splitLine() {
    nextWord_ = 0;
    wordCount_ = 0;
    // Example with separators " ," and comment ";" on "a, b ;c": skipping finds 'a' at 0 and the
    // word stops at ',' (length 1); skipping passes ", " to 'b' at 3, which ends at the space
    // (length 1). Skipping then meets ';' and runs to the text's end, giving two words.
    std::uint32_t pos = lineStart_;
    scan(pos, separators_, true);
    while (!atLineEnd(pos)) {
        std::uint32_t start = pos;
        std::uint32_t length;
        // A quoted word starts after the quote and runs to the closing quote or, when none is
        // found, to the line end. Characters after the closing quote up to the next separator are
        // passed over and belong to no word; for example, "a b"c gives the single word a b.
        if (data_[pos] == '"') {
            start = pos + 1;
            std::uint32_t close = start;
            while (!atLineEnd(close) && data_[close] != '"') ++close;
            length = close - start;
            pos = atLineEnd(close) ? close : close + 1;
            scan(pos, separators_, false);  // on to the next separator
        } else {
            scan(pos, separators_, false);
            length = pos - start;
        }
        // The four vectors grow together by one slot only when this line has more words than any
        // earlier split, so their sizes stay equal.
        if (wordCount_ == wordStarts_.size()) {
            wordStarts_.push_back(0);
            wordLengths_.push_back(0);
            wordValues_.push_back(0);
            wordConverted_.push_back(Cached::None);
        }
        wordStarts_[wordCount_] = start;
        wordLengths_[wordCount_] = length;
        ++wordCount_;
        scan(pos, separators_, true);
    }
    // Every slot's cache is cleared, including slots past wordCount_, because cached values belong
    // to the old positions.
    for (Cached& converted : wordConverted_) converted = Cached::None;
}

bool StringExp::nextLine() {
    const void* lineFeed =
        lineStart_ < size_ ? std::memchr(data_ + lineStart_, '\n', size_ - lineStart_) : nullptr;
    if (lineFeed == nullptr) return false;
    lineStart_ = static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(lineFeed) - data_) + 1;
    ++lineNumber_;
    splitLine();
    return true;
}

bool StringExp::gotoOffset(std::uint32_t pos) {
    const bool inside = pos < size_;
    // pos need not be a line start; the split then begins in the middle of a line. The line number
    // is recounted from offset 0 by counting each "\n" before lineStart_.
    lineStart_ = inside ? pos : size_;
    lineNumber_ = 1;
    for (std::uint32_t i = 0; i < lineStart_; ++i) lineNumber_ += data_[i] == '\n';
    splitLine();
    return inside;
}

void StringExp::word(std::uint32_t i, String& out) const {
    if (i < wordCount_) substringInto(i, out);
}

String StringExp::wordText(std::uint32_t i) const {
    String text;
    if (i < wordCount_) substringInto(i, text);
    return text;
}

void StringExp::substringInto(std::uint32_t i, String& out) const {
    // The word is exactly wordLengths_[i] bytes from wordStarts_[i], so the quotes of a quoted
    // word are not part of it.
    const String part(Buffer(data_ + wordStarts_[i], static_cast<std::uint32_t>(wordLengths_[i])));
    out = part;
}

bool StringExp::wordEquals(std::uint32_t i, const char* text) const {
    // There is no bounds check: callers must pass i < wordCount_, and text must not be null
    // because strlen reads it. The comparison is byte-exact and case-sensitive.
    const std::size_t length = std::strlen(text);
    return wordLengths_[i] == length && std::memcmp(data_ + wordStarts_[i], text, length) == 0;
}

void StringExp::raiseWordError(std::uint32_t code, std::uint32_t i) {
    errorRecord.raise(ErrorDomain::Arguments, code);
    errorRecord.line = lineNumber_;
    // The argument number is 1-based; for example, word 0 is reported as argument 1. The line
    // number comes from the cursor at the moment of the error.
    errorRecord.argument = i + 1;
}

bool StringExp::expectWord(std::uint32_t i, const char* text) {
    if (i >= wordCount_) {
        raiseWordError(kArgumentMissing, i);
        return false;
    }
    if (!wordEquals(i, text)) {
        raiseWordError(kArgumentNotTheWord, i);
        errorRecord.text = text;
        return false;
    }
    // nextWord_ moves only on success, so after a failure it still names the word where the failed
    // check began.
    nextWord_ = i + 1;
    errorRecord.succeed();
    return true;
}

bool StringExp::expectEnd(std::uint32_t i, bool allowMore) {
    // With allowMore the check always passes, even past the last word, and nextWord_ still becomes
    // i + 1. This is how the "any" slots of the line patterns skip a word whether or not it
    // exists.
    if (!allowMore && i < wordCount_) {
        raiseWordError(kArgumentTooMany, i);
        return false;
    }
    nextWord_ = i + 1;
    errorRecord.succeed();
    return true;
}

bool StringExp::readInt(std::uint32_t i, IntRange range) {
    // The range is checked before the word's existence, so an inverted range is reported even when
    // the word is missing.
    if (range.min > range.max) {
        raiseWordError(kArgumentIntRangeInverted, i);
        return false;
    }
    if (i >= wordCount_) {
        raiseWordError(kArgumentMissing, i);
        return false;
    }
    // The narrowest type that holds the range decides the conversion and the codes.
    ArgumentError notNumber = kArgumentNotLong;
    ArgumentError outOfRange = kArgumentLongOutOfRange;
    // For example, IntRange(0, 200) exceeds 127 and so selects the short type: "300" converts with
    // toInt16 and then fails with the short out-of-range code, recording the bounds 0..200.
    if (range.min >= -128 && range.max <= 127) {
        notNumber = kArgumentNotChar;
        outOfRange = kArgumentCharOutOfRange;
    } else if (range.min >= -32768 && range.max <= 32767) {
        notNumber = kArgumentNotShort;
        outOfRange = kArgumentShortOutOfRange;
    }
    const String text = wordText(i);
    std::int64_t value = 0;
    bool converted;
    if (notNumber == kArgumentNotChar) {
        std::int8_t v;
        converted = text.toInt8(v);
        value = v;
    } else if (notNumber == kArgumentNotShort) {
        std::int16_t v;
        converted = text.toInt16(v);
        value = v;
    } else {
        std::int32_t v;
        converted = text.toInt32(v);
        value = v;
    }
    if (!converted || value < range.min || value > range.max) {
        raiseWordError(converted ? outOfRange : notNumber, i);
        // The long check's message names no bounds when the word is not a number.
        if (converted || notNumber != kArgumentNotLong) {
            errorRecord.min.i = range.min;
            errorRecord.max.i = range.max;
        }
        return false;
    }
    // The value is stored as its 64-bit two's-complement pattern; intWord's cast to int32 gives it
    // back, so -1 is returned as -1.
    wordValues_[i] = static_cast<std::uint64_t>(value);
    wordConverted_[i] = Cached::Int;
    nextWord_ = i + 1;
    errorRecord.succeed();
    return true;
}

bool StringExp::readUInt(std::uint32_t i, UIntRange range) {
    if (range.min > range.max) {
        raiseWordError(kArgumentUIntRangeInverted, i);
        return false;
    }
    if (i >= wordCount_) {
        raiseWordError(kArgumentMissing, i);
        return false;
    }
    std::uint64_t value;
    // Every width is converted with toUInt64, so only the range decides; for example, "300" with
    // UIntRange(0) fails with the out-of-range code, recording 0..255.
    if (!wordText(i).toUInt64(value)) {
        raiseWordError(kArgumentNotUnsigned, i);
        return false;
    }
    if (value < range.min || value > range.max) {
        raiseWordError(kArgumentUnsignedOutOfRange, i);
        errorRecord.min.u = range.min;
        errorRecord.max.u = range.max;
        return false;
    }
    wordValues_[i] = value;
    wordConverted_[i] = Cached::UInt;
    nextWord_ = i + 1;
    errorRecord.succeed();
    return true;
}

bool StringExp::readDouble(std::uint32_t i, DoubleRange range) {
    if (range.min > range.max) {
        raiseWordError(kArgumentDoubleRangeInverted, i);
        return false;
    }
    if (i >= wordCount_) {
        raiseWordError(kArgumentMissing, i);
        return false;
    }
    double value;
    if (!wordText(i).toDouble(value)) {
        raiseWordError(kArgumentNotFloat, i);
        return false;
    }
    if (value < range.min || value > range.max) {
        raiseWordError(kArgumentFloatOutOfRange, i);
        errorRecord.min.d = range.min;
        errorRecord.max.d = range.max;
        return false;
    }
    // The double's bit pattern is stored in the shared 64-bit slot, and doubleWord copies it back
    // the same way.
    std::memcpy(&wordValues_[i], &value, sizeof value);
    wordConverted_[i] = Cached::Double;
    nextWord_ = i + 1;
    errorRecord.succeed();
    return true;
}

std::int32_t StringExp::intWord(std::uint32_t i) {
    // A missing word returns 0 without touching the error record; a failed conversion also returns
    // 0 but records the error, so only the record's code tells either case apart from a real 0.
    if (i >= wordCount_) return 0;
    // A value cached by readInt with a narrow range is reused as is. Any other cached kind is
    // converted again with the full range, which replaces the cache.
    if (wordConverted_[i] != Cached::Int && !readInt(i)) return 0;
    return static_cast<std::int32_t>(wordValues_[i]);
}

std::uint64_t StringExp::uintWord(std::uint32_t i) {
    if (i >= wordCount_) return 0;
    if (wordConverted_[i] != Cached::UInt && !readUInt(i)) return 0;
    return wordValues_[i];
}

double StringExp::doubleWord(std::uint32_t i) {
    if (i >= wordCount_) return 0;
    if (wordConverted_[i] != Cached::Double && !readDouble(i)) return 0;
    double value;
    std::memcpy(&value, &wordValues_[i], sizeof value);
    return value;
}

bool StringExp::matchLine(const char* w0, bool any1, const char* w2, bool any3) {
    // The && chain stops at the first failing check, so the record holds that check's error. For
    // example, "set x to" matches ("set", true, "to", false): word 1 is skipped, "to" is word 2,
    // and nothing follows.
    const bool matched = expectWord(0, w0) && expectEnd(nextWord_, any1) &&
                         expectWord(nextWord_, w2) && expectEnd(nextWord_, any3);
    if (!matched) patternFailed();
    return matched;
}

bool StringExp::matchLine2(const char* w0, const char* w1, bool any2, bool any3) {
    const bool matched = expectWord(0, w0) && expectWord(nextWord_, w1) &&
                         expectEnd(nextWord_, any2) && expectEnd(nextWord_, any3);
    if (!matched) patternFailed();
    return matched;
}

bool StringExp::matchLineNumber(const char* w0, std::uint8_t n, const char* w2, bool any3) {
    bool matched = expectWord(0, w0);
    if (matched) {
        const std::uint32_t i = nextWord_;
        std::uint64_t value = 0;
        if (i >= wordCount_) {
            raiseWordError(kArgumentMissing, i);
            matched = false;
        } else if (!wordText(i).toUInt64(value) || value != n) {
            raiseWordError(kArgumentNotTheNumber, i);
            errorRecord.min.u = n;
            matched = false;
        } else {
            wordValues_[i] = value;
            wordConverted_[i] = Cached::UInt;
            nextWord_ = i + 1;
        }
    }
    matched = matched && expectWord(nextWord_, w2) && expectEnd(nextWord_, any3);
    if (!matched) patternFailed();
    return matched;
}

void StringExp::followEdit(std::uint32_t pos, std::uint32_t oldLength, std::int64_t delta) {
    if (pos < lineStart_) {
        // The sum is widened to 64 bits so pos + oldLength cannot wrap. An edit ending at or
        // before lineStart_ shifts it by delta; for example, erasing 3 bytes at 2 moves lineStart_
        // 10 to 7. An edit at or after lineStart_ leaves it in place, so text inserted at
        // lineStart_ begins the current line.
        if (std::uint64_t{pos} + oldLength <= lineStart_) {
            lineStart_ = static_cast<std::uint32_t>(std::int64_t{lineStart_} + delta);
        } else {
            // For example, erasing 5 bytes at 8 with lineStart_ 10 puts the cursor at 8, which can
            // be inside the previous line.
            lineStart_ = pos;  // the edit swallowed the start of the line
        }
    }
    if (lineStart_ > size_) lineStart_ = size_;
    lineNumber_ = 1;
    // The full recount catches "\n" bytes added or removed before the cursor, for example a
    // setByte that writes "\n".
    for (std::uint32_t i = 0; i < lineStart_; ++i) lineNumber_ += data_[i] == '\n';
    splitLine();
}

bool StringExp::setByte(std::uint32_t pos, char c) {
    if (pos >= size_) return false;
    data_[pos] = static_cast<std::uint8_t>(c);
    // The size does not change, so delta is 0, and the edit still recounts lines and splits again.
    followEdit(pos, 1, 0);
    return true;
}

bool StringExp::overwrite(std::uint32_t pos, const String& text, std::uint32_t srcPos,
                          std::uint32_t length) {
    const std::uint32_t before = size_;
    if (!String::overwrite(pos, text, srcPos, length)) return false;
    // The written count is derived from the arguments, with length 0 meaning the source text from
    // srcPos to its end.
    const std::uint32_t written = length != 0 ? length : text.size() - srcPos;
    followEdit(pos, written, std::int64_t{size_} - before);
    return true;
}

bool StringExp::overwrite(std::uint32_t pos, const char* text, std::uint32_t srcPos,
                          std::uint32_t length) {
    const std::uint32_t before = size_;
    if (!String::overwrite(pos, text, srcPos, length)) return false;
    const auto written =
        static_cast<std::uint32_t>(length != 0 ? length : std::strlen(text) - srcPos);
    followEdit(pos, written, std::int64_t{size_} - before);
    return true;
}

bool StringExp::insertText(std::uint32_t pos, const char* text, std::uint32_t srcPos,
                           std::uint32_t length) {
    const std::uint32_t before = size_;
    if (!String::insert(pos, text, srcPos, length)) return false;
    // oldLength 0 means an insert exactly at lineStart_ does not move the cursor.
    followEdit(pos, 0, std::int64_t{size_} - before);
    return true;
}

bool StringExp::insertText(std::uint32_t pos, const String& text, std::uint32_t srcPos,
                           std::uint32_t length) {
    const std::uint32_t before = size_;
    if (!String::insert(pos, text, srcPos, length)) return false;
    followEdit(pos, 0, std::int64_t{size_} - before);
    return true;
}

bool StringExp::eraseText(std::uint32_t pos, std::uint32_t length) {
    const std::uint32_t before = size_;
    if (!String::erase(pos, length)) return false;
    // The removed count comes from the size difference, so it also covers the case where the text
    // is simply cut at pos.
    followEdit(pos, before - size_, std::int64_t{size_} - before);
    return true;
}

bool StringExp::replaceText(std::uint32_t pos, std::uint32_t oldLength, const String& text,
                            std::uint32_t srcPos, std::uint32_t newLength, std::int64_t& delta) {
    if (!String::replace(pos, oldLength, text, srcPos, newLength, delta)) return false;
    followEdit(pos, oldLength, delta);
    return true;
}

bool StringExp::replaceText(std::uint32_t pos, std::uint32_t oldLength, const char* text,
                            std::uint32_t srcPos, std::uint32_t newLength, std::int64_t& delta) {
    if (!String::replace(pos, oldLength, text, srcPos, newLength, delta)) return false;
    followEdit(pos, oldLength, delta);
    return true;
}

bool StringExp::truncateBy(std::uint32_t n) {
    const std::uint32_t before = size_;
    const bool fits = String::truncateBy(n);
    // followEdit runs even when n exceeds the size and the text is emptied; a lineStart_ past the
    // new end is pulled back to it.
    followEdit(size_, before - size_, std::int64_t{size_} - before);
    return fits;
}

}  // namespace Ostrak
