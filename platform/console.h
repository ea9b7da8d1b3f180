// The console and the user's language.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Ostrak::Platform {

// Writes bytes as given, with no conversion, and flushes.
void consoleWrite(const char* bytes, std::size_t length);

// What the console expects for bytes from 0x80 up. Library text is Windows Latin-1:
// the Win32 console takes code page 850 (French text goes through ConsoleTable),
// POSIX terminals take UTF-8 (Latin-1 is re-encoded).
enum class ConsoleEncoding { CodePage850, Utf8 };
ConsoleEncoding consoleEncoding();
// One character from standard input; -1 at end of input.
int consoleReadChar();
// Reads a whole number the way "%ld" does (leading blanks skipped, an optional
// sign). false when the input holds no number; the offending text is left unread.
bool consoleReadNumber(long& value);
// The rest of the current input line is consumed (used after a refused answer).
void consoleSkipLine();

// True when the user's language is French: Win32 GetUserDefaultLangID with primary
// language 0x0C; POSIX the first set of LC_ALL, LC_MESSAGES, LANG whose language
// part is "fr".
bool userLanguageIsFrench();

}  // namespace Ostrak::Platform
