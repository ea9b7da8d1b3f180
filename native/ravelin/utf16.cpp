// SPDX-License-Identifier: MIT
#include "native/ravelin/utf16.h"

namespace Ostrak::Ravelin {
namespace {

// Emits 1 to 4 bytes depending on the range of c. U+00E9, for example, becomes 0xC3 0xA9.
void appendUtf8(std::string& text, char32_t c) {
    auto byte = [&](char32_t value) { text += static_cast<char>(value); };
    if (c < 0x80) {
        byte(c);
    } else if (c < 0x800) {
        byte(0xC0 | c >> 6);
        byte(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        byte(0xE0 | c >> 12);
        byte(0x80 | (c >> 6 & 0x3F));
        byte(0x80 | (c & 0x3F));
    } else {
        byte(0xF0 | c >> 18);
        byte(0x80 | (c >> 12 & 0x3F));
        byte(0x80 | (c >> 6 & 0x3F));
        byte(0x80 | (c & 0x3F));
    }
}

bool isHigh(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLow(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

bool utf16ToUtf8(std::u16string_view units, std::string& text) {
    text.clear();
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        // A low surrogate that has no high one before it.
        if (isLow(c)) return false;
        if (isHigh(c)) {
            if (i + 1 == units.size() || !isLow(units[i + 1])) return false;
            // This combines the pair and skips the low unit. D83D DE00 gives 0x10000 + 0xF400 +
            // 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        }
        appendUtf8(text, c);
    }
    return true;
}

}  // namespace Ostrak::Ravelin
