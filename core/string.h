// SPDX-License-Identifier: MIT
// 8-bit text (Windows Latin-1) with number conversion and formatting.
#pragma once

#include <concepts>
#include <cstdint>

#include "core/buffer.h"

namespace Ostrak {

// Unsigned decimal, zero-padded on the left to at least minDigits digits.
struct DecNumber {
    std::uint64_t value;
    std::uint8_t minDigits;
    constexpr explicit DecNumber(std::uint64_t value, std::uint8_t minDigits = 0)
        : value(value), minDigits(minDigits) {}
};

// Hexadecimal, zero-padded to at least minDigits digits (and at least one).
struct HexNumber {
    static constexpr std::uint8_t kSuffixH = 0x01;    // "9340h"
    static constexpr std::uint8_t kPrefix0x = 0x02;   // "0x9340"; wins over the suffix
    static constexpr std::uint8_t kLowerCase = 0x80;  // digits a-f instead of A-F

    std::uint64_t value;
    std::uint8_t minDigits;
    std::uint8_t flags;
    // Lower-case digits, no prefix or suffix.
    constexpr HexNumber(std::uint64_t value, std::uint8_t minDigits)
        : value(value), minDigits(minDigits), flags(kLowerCase) {}
    constexpr HexNumber(std::uint64_t value, std::uint8_t flags, std::uint8_t minDigits)
        : value(value), minDigits(minDigits), flags(flags) {}
};

class String;

// A value to append to a text followed by a separator.
struct TextPiece {
    enum Kind : std::uint32_t { kString = 0, kCString = 1, kNumber = 2, kHex = 3 };

    std::uint32_t kind;
    const String* string = nullptr;
    const char* cString = nullptr;
    std::uint32_t number = 0;
    HexNumber hex{0, 0};

    TextPiece(const String& text) : kind(kString), string(&text) {}
    TextPiece(const char* text) : kind(kCString), cString(text) {}
    TextPiece(std::uint32_t value) : kind(kNumber), number(value) {}
    TextPiece(HexNumber value) : kind(kHex), hex(value) {}
};

// Integral types that read as numbers (char is a character, bool is no number).
template <typename T>
concept TextNumber = std::integral<T> && !std::same_as<T, char> && !std::same_as<T, bool>;

// Text on a Buffer: data[0 .. size - 1] is the text and data[size] is always 0.
// Growth is exact (new size + 1). Operations that take a position fail with false
// and leave the text unchanged when the position lies outside the text. Default
// construction decides the process language when it is still undecided.
class String : public Buffer {
public:
    String();
    String(const String& other);
    String(String&& other) noexcept = default;
    // The bytes of a buffer as text (a byte 0 inside ends the text for comparisons).
    explicit String(const Buffer& bytes);
    // With lowerCase, "A"-"Z" become "a"-"z" (no other letter changes). null is "".
    String(const char* text, bool lowerCase = false);
    template <TextNumber T>
    explicit String(T value) : String() {
        append(value);
    }
    explicit String(DecNumber value);
    explicit String(HexNumber value);
    ~String() override = default;

    String& operator=(const String& other);
    String& operator=(String&& other) noexcept = default;
    String& operator=(const char* text);
    void assign(const String& text) { *this = text; }
    void assign(const char* text) { *this = text; }

    // The zero-terminated text at byte pos of buffer (up to its first byte 0 or its
    // end), cut to maxLength characters when maxLength is not 0.
    [[nodiscard]] static String textAt(const Buffer& buffer, std::uint32_t pos,
                                       std::uint32_t maxLength = 0);
    using Buffer::textAt;

    const char* c_str() const { return reinterpret_cast<const char*>(data_); }
    [[nodiscard]] bool empty() const { return size_ == 0; }
    [[nodiscard]] char at(std::uint32_t pos) const {
        return pos < size_ ? static_cast<char>(data_[pos]) : '\0';
    }
    // Size 0, capacity kept.
    void clear();

    String& append(const String& text);
    String& append(const char* text);
    String& appendChar(char c);
    // "-" for negative values, then the decimal digits of the magnitude.
    template <TextNumber T>
    String& append(T value) {
        if constexpr (std::signed_integral<T>) {
            return appendSigned(value);
        } else {
            return append(DecNumber(value));
        }
    }
    String& append(DecNumber value);
    String& append(HexNumber value);
    String& operator+=(const String& text) { return append(text); }
    String& operator+=(const char* text) { return append(text); }
    String& appendSpace() { return appendChar(' '); }
    // "\r\n".
    String& appendLineEnd() { return append("\r\n"); }
    // The piece's text, then " " / "\r\n".
    String& appendPiece(const TextPiece& piece);
    String& appendPieceLine(const TextPiece& piece);

    String& prepend(const String& text);
    String& prepend(const char* text);
    template <TextNumber T>
    String& prepend(T value) {
        return prepend(String(value));
    }
    String& prepend(DecNumber value) { return prepend(String(value)); }
    String& prepend(HexNumber value) { return prepend(String(value)); }
    // The piece's text followed by " " / "\r\n", in front of the text.
    String& prependPiece(const TextPiece& piece);
    String& prependPieceLine(const TextPiece& piece);

    // Inserts length bytes of text from srcPos (length 0: up to its end).
    bool insert(std::uint32_t pos, const String& text, std::uint32_t srcPos = 0,
                std::uint32_t length = 0);
    bool insert(std::uint32_t pos, const char* text, std::uint32_t srcPos = 0,
                std::uint32_t length = 0);
    // Copies over the bytes from pos, extending the text when it runs past the end.
    bool overwrite(std::uint32_t pos, const String& text, std::uint32_t srcPos = 0,
                   std::uint32_t length = 0);
    bool overwrite(std::uint32_t pos, const char* text, std::uint32_t srcPos = 0,
                   std::uint32_t length = 0);
    // Deletes length bytes; past the end the text is cut at pos. False when pos >= size.
    bool erase(std::uint32_t pos, std::uint32_t length);
    // Replaces oldLength bytes at pos by newLength bytes of text from srcPos; delta is
    // the size change. False when pos + oldLength passes the end.
    bool replace(std::uint32_t pos, std::uint32_t oldLength, const String& text,
                 std::uint32_t srcPos, std::uint32_t newLength, std::int64_t& delta);
    bool replace(std::uint32_t pos, std::uint32_t oldLength, const char* text, std::uint32_t srcPos,
                 std::uint32_t newLength, std::int64_t& delta);
    // Removes the last n bytes. n beyond the size empties the text and gives false.
    bool truncateBy(std::uint32_t n);
    // Size n (new bytes undefined until written), byte 0 after them.
    void resize(std::uint32_t n) { Buffer::resize(n); }
    // Capacity at least n + 1.
    void reserve(std::uint32_t n) { Buffer::reserve(n); }
    // out = length bytes from pos (to the end when length is 0 or runs past it); out
    // unchanged when pos >= size.
    void substring(std::uint32_t pos, std::uint32_t length, String& out) const;
    void toLower();

    // Compare as zero-terminated strings (up to the first byte 0); case matters.
    bool operator==(const String& other) const;
    bool operator==(const char* other) const;
    bool operator!=(const String& other) const { return !(*this == other); }
    bool operator!=(const char* other) const { return !(*this == other); }
    // True when the length bytes at pos equal the first length bytes of text; false
    // when pos + length > size + 1.
    [[nodiscard]] bool matchesAt(const char* text, std::uint32_t pos, std::uint32_t length) const;

    // Conversions of the byte range [pos, pos + length) (length 0: to the end), which
    // must be consumed whole. forceHex reads the whole range as hexadecimal; without
    // it a "0x" prefix or an "h" suffix marks hexadecimal. Signed results are the
    // two's-complement pattern of the value within the type's width. On failure the
    // value is untouched.
    [[nodiscard]] bool toInt8(std::int8_t& value, std::uint32_t pos = 0, std::uint32_t length = 0,
                              bool forceHex = false) const;
    [[nodiscard]] bool toInt16(std::int16_t& value, std::uint32_t pos = 0, std::uint32_t length = 0,
                               bool forceHex = false) const;
    [[nodiscard]] bool toInt32(std::int32_t& value, std::uint32_t pos = 0, std::uint32_t length = 0,
                               bool forceHex = false) const;
    // Any value up to 2^64 - 1; toUInt32 keeps the low 32 bits.
    [[nodiscard]] bool toUInt32(std::uint32_t& value, std::uint32_t pos = 0,
                                std::uint32_t length = 0, bool forceHex = false) const;
    [[nodiscard]] bool toUInt64(std::uint64_t& value, std::uint32_t pos = 0,
                                std::uint32_t length = 0, bool forceHex = false) const;
    // strtod, which must stop exactly at the end of the range.
    [[nodiscard]] bool toDouble(double& value, std::uint32_t pos = 0,
                                std::uint32_t length = 0) const;
    [[nodiscard]] bool equalsNumber(std::uint32_t n, std::uint32_t pos = 0,
                                    std::uint32_t length = 0) const;
    [[nodiscard]] bool equalsDouble(double d, std::uint32_t pos = 0,
                                    std::uint32_t length = 0) const;

private:
    [[nodiscard]] bool pointsIntoSelf(const char* text) const;
    String& appendSigned(std::int64_t value);
    String& appendBytes(const char* bytes, std::uint32_t length);
    // The end of the range [pos, pos + length) with length 0 meaning the text's end;
    // false when the range leaves the text.
    [[nodiscard]] bool rangeEnd(std::uint32_t pos, std::uint32_t length, std::uint32_t& end) const;
    [[nodiscard]] bool toInteger(std::uint32_t pos, std::uint32_t length, std::uint64_t max,
                                 bool isSigned, bool forceHex, std::uint64_t& value) const;
};

String operator+(const String& a, const String& b);
String operator+(const String& a, const char* b);

}  // namespace Ostrak
