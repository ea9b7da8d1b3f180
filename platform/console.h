// SPDX-License-Identifier: MIT
// The console and the user's language.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Ostrak::Platform {

// Writes bytes as given, with no conversion, and flushes.
void consoleWrite(const char* bytes, std::size_t length);

// What the console expects for bytes from 0x80 up. Library text is Windows Latin-1:
// the Win32 console takes code page 850 (French text goes through ConsoleTable),
// POSIX terminals take UTF-8 (Latin-1 is re-encoded).
enum class ConsoleEncoding { CodePage850, Utf8 };
[[nodiscard]] ConsoleEncoding consoleEncoding();
// One character from standard input; -1 at end of input.
int consoleReadChar();
// Reads a whole number the way "%ld" does (leading blanks skipped, an optional
// sign). false when the input holds no number; the offending text is left unread.
[[nodiscard]] bool consoleReadNumber(long& value);
// The rest of the current input line is consumed (used after a refused answer).
// false when the input ended before a line end.
bool consoleSkipLine();

// Test seam: while a capture is installed, consoleWrite appends to output instead of
// writing to standard output, and the reads take their characters from input (from
// inputPos on; its end is the end of input). nullptr restores the real console.
struct ConsoleCapture {
    std::string output;
    std::string input;
    std::size_t inputPos = 0;
};
void setConsoleCapture(ConsoleCapture* capture);

// True when the user's language is French: Win32 GetUserDefaultLangID with primary
// language 0x0C; POSIX the first set of LC_ALL, LC_MESSAGES, LANG whose language
// part is "fr".
[[nodiscard]] bool userLanguageIsFrench();

// The two decisions behind userLanguageIsFrench, apart from the system so that both
// can be checked on any host.
// A Windows language identifier is French when its low byte is 0x0C (LANG_FRENCH),
// whatever the sublanguage: 0x040C France, 0x080C Belgium, 0x0C0C Canada.
[[nodiscard]] constexpr bool isFrenchLanguageId(std::uint16_t languageId) {
    return (languageId & 0xFF) == 0x0C;
}
// POSIX locale variables in order of precedence; null or empty means unset. The
// first set one decides: French when its language part (the text before "_", "."
// or "@") is "fr".
[[nodiscard]] bool isFrenchLocale(const char* lcAll, const char* lcMessages, const char* lang);

}  // namespace Ostrak::Platform
