// SPDX-License-Identifier: MIT
// The console over the C standard streams, shared by both sides: the standard
// runtime's stdout and stdin are what the programs have always used (printf, scanf,
// getchar), and they follow redirection.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/console.h"

namespace Ostrak::Platform {

namespace {

ConsoleCapture* capture = nullptr;

int readChar() {
    if (capture != nullptr) {
        if (capture->inputPos >= capture->input.size()) return -1;
        return static_cast<unsigned char>(capture->input[capture->inputPos++]);
    }
    const int c = std::getchar();
    return c == EOF ? -1 : c;
}

// Puts back the character just read (only that one).
void unreadChar(int c) {
    if (c < 0) return;
    if (capture != nullptr) {
        --capture->inputPos;
    } else {
        std::ungetc(c, stdin);
    }
}

}  // namespace

void setConsoleCapture(ConsoleCapture* newCapture) { capture = newCapture; }

void consoleWrite(const char* bytes, std::size_t length) {
    if (capture != nullptr) {
        capture->output.append(bytes, length);
        return;
    }
    std::fwrite(bytes, 1, length, stdout);
    std::fflush(stdout);
}

int consoleReadChar() { return readChar(); }

bool consoleReadNumber(long& value) {
    int c = readChar();
    while (c >= 0 && std::isspace(c)) c = readChar();
    bool negative = false;
    if (c == '-' || c == '+') {
        negative = c == '-';
        c = readChar();
    }
    if (c < 0 || !std::isdigit(c)) {
        unreadChar(c);
        return false;
    }
    // Saturates like strtol instead of overflowing.
    constexpr unsigned long kLimit = 0x7FFFFFFFUL;
    unsigned long magnitude = 0;
    for (; c >= 0 && std::isdigit(c); c = readChar()) {
        magnitude = magnitude * 10 + static_cast<unsigned long>(c - '0');
        if (magnitude > kLimit) magnitude = kLimit + 1;
    }
    unreadChar(c);
    if (negative) {
        value = magnitude > kLimit ? -static_cast<long>(kLimit) - 1 : -static_cast<long>(magnitude);
    } else {
        value = static_cast<long>(magnitude > kLimit ? kLimit : magnitude);
    }
    return true;
}

bool consoleSkipLine() {
    for (int c = readChar(); c >= 0; c = readChar()) {
        if (c == '\n') return true;
    }
    return false;
}

bool isFrenchLocale(const char* lcAll, const char* lcMessages, const char* lang) {
    for (const char* setting : {lcAll, lcMessages, lang}) {
        if (setting == nullptr || setting[0] == '\0') continue;
        const std::size_t languageLength = std::strcspn(setting, "_.@");
        return languageLength == 2 && std::tolower(static_cast<unsigned char>(setting[0])) == 'f' &&
               std::tolower(static_cast<unsigned char>(setting[1])) == 'r';
    }
    return false;
}

}  // namespace Ostrak::Platform
