// SPDX-License-Identifier: MIT
#include "core/string.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "core/console.h"

namespace Ostrak {

namespace {

std::uint32_t textLength(const char* text) {
    if (text == nullptr) return 0;
    const std::size_t length = std::strlen(text);
    return length > Buffer::kMaxSize ? Buffer::kMaxSize : static_cast<std::uint32_t>(length);
}

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

int hexDigitValue(std::uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Digits of value, most significant first, into a 20-byte area; returns the count.
std::uint32_t decimalDigits(std::uint64_t value, char* digits) {
    char reversed[20];
    std::uint32_t count = 0;
    do {
        reversed[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (std::uint32_t i = 0; i < count; ++i) digits[i] = reversed[count - 1 - i];
    return count;
}

}  // namespace

String::String() {
    if (Language == 0) GetLanguage();
}

String::String(const String& other) = default;

String::String(const Buffer& bytes) : Buffer(bytes) {}

String::String(const char* text, bool lowerCase) {
    appendBytes(text, textLength(text));
    if (lowerCase) toLower();
}

String::String(DecNumber value) { append(value); }

String::String(HexNumber value) { append(value); }

String& String::operator=(const String& other) {
    Buffer::operator=(other);
    return *this;
}

String& String::operator=(const char* text) {
    const std::uint32_t length = textLength(text);
    if (text != nullptr && pointsIntoSelf(text)) {
        const String copy(text);
        return *this = copy;
    }
    ensureCapacity(length);
    if (length > 0) std::memcpy(data_, text, length);
    size_ = length;
    data_[size_] = 0;
    return *this;
}

bool String::pointsIntoSelf(const char* text) const {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text);
    return std::greater_equal<const std::uint8_t*>()(bytes, data_) &&
           std::less<const std::uint8_t*>()(bytes, data_ + capacity_);
}

String String::textAt(const Buffer& buffer, std::uint32_t pos, std::uint32_t maxLength) {
    String text;
    if (pos >= buffer.size()) return text;
    const std::uint32_t available = buffer.size() - pos;
    const std::uint32_t limit = (maxLength == 0 || maxLength > available) ? available : maxLength;
    const auto* start = buffer.pointerAt(pos);
    const void* zero = std::memchr(start, 0, limit);
    const std::uint32_t length =
        zero == nullptr
            ? limit
            : static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(zero) - start);
    text.appendBytes(reinterpret_cast<const char*>(start), length);
    return text;
}

String Buffer::textAt(std::uint32_t pos, std::uint32_t maxLength) const {
    return String::textAt(*this, pos, maxLength);
}

void String::clear() { Buffer::clear(); }

String& String::appendBytes(const char* bytes, std::uint32_t length) {
    if (length > 0) Buffer::overwrite(bytes, size_, length);
    return *this;
}

String& String::append(const String& text) { return appendBytes(text.c_str(), text.size_); }

String& String::append(const char* text) { return appendBytes(text, textLength(text)); }

String& String::appendChar(char c) { return appendBytes(&c, 1); }

String& String::appendSigned(std::int64_t value) {
    if (value < 0) {
        appendChar('-');
        return append(DecNumber(0 - static_cast<std::uint64_t>(value)));
    }
    return append(DecNumber(static_cast<std::uint64_t>(value)));
}

String& String::append(DecNumber value) {
    char digits[20];
    const std::uint32_t count = decimalDigits(value.value, digits);
    for (std::uint32_t i = count; i < value.minDigits; ++i) appendChar('0');
    return appendBytes(digits, count);
}

String& String::append(HexNumber value) {
    const char* alphabet =
        (value.flags & HexNumber::kLowerCase) ? "0123456789abcdef" : "0123456789ABCDEF";
    std::uint32_t count = 1;
    while (count < 16 && (value.value >> (4 * count)) != 0) ++count;
    count = std::max<std::uint32_t>(count, value.minDigits);
    if (value.flags & HexNumber::kPrefix0x) append("0x");
    for (std::uint32_t i = count; i > 0; --i) {
        const std::uint32_t shift = 4 * (i - 1);
        appendChar(shift >= 64 ? '0' : alphabet[(value.value >> shift) & 0xF]);
    }
    if (!(value.flags & HexNumber::kPrefix0x) && (value.flags & HexNumber::kSuffixH))
        appendChar('h');
    return *this;
}

namespace {

String pieceText(const TextPiece& piece) {
    switch (piece.kind) {
        case TextPiece::kString:
            return piece.string != nullptr ? *piece.string : String();
        case TextPiece::kCString:
            return String(piece.cString);
        case TextPiece::kNumber:
            return String(piece.number);
        case TextPiece::kHex:
            return String(piece.hex);
        default:
            return String();
    }
}

}  // namespace

String& String::appendPiece(const TextPiece& piece) {
    return append(pieceText(piece)).appendChar(' ');
}

String& String::appendPieceLine(const TextPiece& piece) {
    return append(pieceText(piece)).appendLineEnd();
}

String& String::prepend(const String& text) {
    insert(0, text);
    return *this;
}

String& String::prepend(const char* text) {
    insert(0, text);
    return *this;
}

String& String::prependPiece(const TextPiece& piece) {
    return prepend(pieceText(piece).appendChar(' '));
}

String& String::prependPieceLine(const TextPiece& piece) {
    return prepend(pieceText(piece).appendLineEnd());
}

namespace {

// The bytes [srcPos, srcPos + length) of a text of textSize bytes (length 0: to its
// end); false when srcPos or the range leaves the text.
bool sourceRange(std::uint32_t textSize, std::uint32_t srcPos, std::uint32_t& length) {
    if (srcPos > textSize) return false;
    if (length == 0) length = textSize - srcPos;
    return std::uint64_t{srcPos} + length <= textSize;
}

}  // namespace

bool String::insert(std::uint32_t pos, const String& text, std::uint32_t srcPos,
                    std::uint32_t length) {
    if (pos > size_ || !sourceRange(text.size_, srcPos, length)) return false;
    return Buffer::insert(text.data_, pos, length, srcPos);
}

bool String::insert(std::uint32_t pos, const char* text, std::uint32_t srcPos,
                    std::uint32_t length) {
    if (pos > size_ || !sourceRange(textLength(text), srcPos, length)) return false;
    return Buffer::insert(text, pos, length, srcPos);
}

bool String::overwrite(std::uint32_t pos, const String& text, std::uint32_t srcPos,
                       std::uint32_t length) {
    if (pos > size_ || !sourceRange(text.size_, srcPos, length)) return false;
    if (std::uint64_t{pos} + length > kMaxSize) return false;
    Buffer::overwrite(text.data_, pos, length, srcPos);
    return true;
}

bool String::overwrite(std::uint32_t pos, const char* text, std::uint32_t srcPos,
                       std::uint32_t length) {
    if (pos > size_ || !sourceRange(textLength(text), srcPos, length)) return false;
    if (std::uint64_t{pos} + length > kMaxSize) return false;
    Buffer::overwrite(text, pos, length, srcPos);
    return true;
}

bool String::erase(std::uint32_t pos, std::uint32_t length) { return Buffer::erase(pos, length); }

bool String::replace(std::uint32_t pos, std::uint32_t oldLength, const String& text,
                     std::uint32_t srcPos, std::uint32_t newLength, std::int64_t& delta) {
    delta = 0;
    if (!sourceRange(text.size_, srcPos, newLength)) return false;
    return Buffer::replace(pos, oldLength, text.data_, srcPos, newLength, delta);
}

bool String::replace(std::uint32_t pos, std::uint32_t oldLength, const char* text,
                     std::uint32_t srcPos, std::uint32_t newLength, std::int64_t& delta) {
    delta = 0;
    if (!sourceRange(textLength(text), srcPos, newLength)) return false;
    return Buffer::replace(pos, oldLength, text, srcPos, newLength, delta);
}

bool String::truncateBy(std::uint32_t n) {
    const bool fits = n <= size_;
    Buffer::operator-=(n);
    return fits;
}

void String::substring(std::uint32_t pos, std::uint32_t length, String& out) const {
    if (pos >= size_) return;
    const std::uint32_t available = size_ - pos;
    if (length == 0 || length > available) length = available;
    const String part(Buffer(data_ + pos, length));  // out may be this text
    out = part;
}

void String::toLower() {
    for (std::uint32_t i = 0; i < size_; ++i) {
        data_[i] = static_cast<std::uint8_t>(lowerAscii(static_cast<char>(data_[i])));
    }
}

bool String::operator==(const String& other) const {
    return std::strcmp(c_str(), other.c_str()) == 0;
}

bool String::operator==(const char* other) const {
    return std::strcmp(c_str(), other == nullptr ? "" : other) == 0;
}

bool String::matchesAt(const char* text, std::uint32_t pos, std::uint32_t length) const {
    if (std::uint64_t{pos} + length > std::uint64_t{size_} + 1) return false;
    return std::memcmp(data_ + pos, text, length) == 0;
}

bool String::rangeEnd(std::uint32_t pos, std::uint32_t length, std::uint32_t& end) const {
    if (pos > size_) return false;
    if (length == 0) length = size_ - pos;
    if (std::uint64_t{pos} + length > size_) return false;
    end = pos + length;
    return true;
}

bool String::toInteger(std::uint32_t pos, std::uint32_t length, std::uint64_t max, bool isSigned,
                       bool forceHex, std::uint64_t& value) const {
    std::uint32_t end;
    if (!rangeEnd(pos, length, end)) return false;
    bool hex = forceHex;
    if (!hex && end - pos >= 2 && data_[pos] == '0' && data_[pos + 1] == 'x') {
        hex = true;
        pos += 2;
    } else if (!hex && end > pos && data_[end - 1] == 'h') {
        hex = true;
        --end;
    }
    if (hex) {
        std::uint64_t sum = 0;
        for (std::uint32_t i = pos; i < end; ++i) {
            const int digit = hexDigitValue(data_[i]);
            if (digit < 0 || sum > (UINT64_MAX >> 4)) return false;
            sum = sum << 4 | static_cast<std::uint64_t>(digit);
        }
        // A signed type takes any bit pattern of its width (0xFF is the char -1).
        const std::uint64_t limit = isSigned ? max * 2 + 1 : max;
        if (sum > limit) return false;
        value = sum;
        return true;
    }
    const bool negative = isSigned && pos < end && data_[pos] == '-';
    if (negative) ++pos;
    if (pos == end) return false;
    std::uint64_t magnitude = 0;
    for (std::uint32_t i = pos; i < end; ++i) {
        if (data_[i] < '0' || data_[i] > '9') return false;
        const std::uint64_t digit = data_[i] - '0';
        if (magnitude > (UINT64_MAX - digit) / 10) return false;
        magnitude = magnitude * 10 + digit;
    }
    if (!negative) {
        if (magnitude > max) return false;
        value = magnitude;
        return true;
    }
    if (magnitude > max + 1) return false;
    value = (max + 1) * 2 - magnitude;  // the two's-complement pattern within the width
    return true;
}

bool String::toInt8(std::int8_t& value, std::uint32_t pos, std::uint32_t length,
                    bool forceHex) const {
    std::uint64_t bits;
    if (!toInteger(pos, length, 127, true, forceHex, bits)) return false;
    value = static_cast<std::int8_t>(static_cast<std::uint8_t>(bits));
    return true;
}

bool String::toInt16(std::int16_t& value, std::uint32_t pos, std::uint32_t length,
                     bool forceHex) const {
    std::uint64_t bits;
    if (!toInteger(pos, length, 32767, true, forceHex, bits)) return false;
    value = static_cast<std::int16_t>(static_cast<std::uint16_t>(bits));
    return true;
}

bool String::toInt32(std::int32_t& value, std::uint32_t pos, std::uint32_t length,
                     bool forceHex) const {
    std::uint64_t bits;
    if (!toInteger(pos, length, 2147483647, true, forceHex, bits)) return false;
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
    return true;
}

bool String::toUInt32(std::uint32_t& value, std::uint32_t pos, std::uint32_t length,
                      bool forceHex) const {
    std::uint64_t bits;
    if (!toInteger(pos, length, UINT64_MAX, false, forceHex, bits)) return false;
    value = static_cast<std::uint32_t>(bits);
    return true;
}

bool String::toUInt64(std::uint64_t& value, std::uint32_t pos, std::uint32_t length,
                      bool forceHex) const {
    return toInteger(pos, length, UINT64_MAX, false, forceHex, value);
}

bool String::toDouble(double& value, std::uint32_t pos, std::uint32_t length) const {
    std::uint32_t end;
    if (!rangeEnd(pos, length, end) || end == pos) return false;
    const char* start = c_str() + pos;
    char* stop = nullptr;
    const double converted = std::strtod(start, &stop);
    if (stop != c_str() + end) return false;
    value = converted;
    return true;
}

bool String::equalsNumber(std::uint32_t n, std::uint32_t pos, std::uint32_t length) const {
    std::uint64_t value;
    return toUInt64(value, pos, length) && value == n;
}

bool String::equalsDouble(double d, std::uint32_t pos, std::uint32_t length) const {
    double value;
    return toDouble(value, pos, length) && value == d;
}

String operator+(const String& a, const String& b) {
    String sum(a);
    sum.append(b);
    return sum;
}

String operator+(const String& a, const char* b) {
    String sum(a);
    sum.append(b);
    return sum;
}

}  // namespace Ostrak
