// SPDX-License-Identifier: MIT
// The message language, the message mode of the program and console output.
#pragma once

#include <cstdint>

namespace Ostrak {

class String;

// The process's message language: 0 not decided yet, 1 English, 2 French. Decided
// once (see GetLanguage); tests may set it.
extern std::uint8_t Language;
constexpr std::uint8_t kLanguageUndecided = 0;
constexpr std::uint8_t kLanguageEnglish = 1;
constexpr std::uint8_t kLanguageFrench = 2;

// The Language value, 1 or 2; decides it first from the user's language when it is
// still 0 (French user: 2, anyone else: 1).
std::uint8_t GetLanguage();

// Which texts the library's own reports and prompts use. Each program, tool and
// library states its mode at start-up with setMessageMode, before its first message;
// until then the mode is Bilingual.
enum class MessageMode : std::uint8_t { Bilingual, FrenchOnly, EnglishOnly };
void setMessageMode(MessageMode mode);
[[nodiscard]] MessageMode messageMode();

// The language the library's reports and prompts speak: the build's fixed language,
// or Language in a bilingual build.
[[nodiscard]] std::uint8_t MessageLanguage();
// Prints french with Print or english with PrintPlain, after MessageLanguage().
void PrintMessage(const char* english, const char* french);

// Latin-1 byte -> code page 850 byte for a French text; 0 for a byte it has no
// entry for. 0x00-0x7F map to themselves; 46 accented letters and signs map to their
// code page 850 codes.
extern const std::uint8_t ConsoleTable[256];

// French-capable output: text with no byte >= 0x80 is printed unchanged; otherwise a
// converted copy is printed. On a code page 850 console the copy goes through
// ConsoleTable, and where the table gives 0 the byte's real code page 850 code (or
// "?") is used, so no character cuts the text short. On a UTF-8 console the Latin-1
// bytes are re-encoded as UTF-8 (bytes already forming UTF-8, such as file names
// from the system, pass unchanged).
void Print(const char* text);
void Print(const String& text);
// Output without the French conversion (English text). On a UTF-8 console Latin-1
// bytes are still re-encoded so that the terminal shows them.
void PrintPlain(const char* text);
void PrintPlain(const String& text);
// Language 2: Print(french); otherwise PrintPlain(english).
void PrintLang(const char* english, const char* french);
void PrintLang(const String& english, const String& french);

// The conversions behind Print, apart from the console so they can be checked.
void ConvertToCodePage850(const char* text, String& out);
void ConvertToUtf8(const char* text, String& out);

}  // namespace Ostrak
