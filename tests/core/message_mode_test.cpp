// SPDX-License-Identifier: MIT
// The library's reports and prompts follow the mode the program states, whatever the
// user's language; a bilingual program follows the user's language.
#include <gtest/gtest.h>

#include <string>

#include "core/console.h"
#include "core/error_codes.h"
#include "core/errors.h"
#include "core/file.h"
#include "tests/core/console_capture.h"

namespace Ostrak {
namespace {

using Testing::ConsoleCaptureScope;

// Expected output of reporting a file-open error on x.bin: a padded file label line, then the
// error sentence; the French one puts a space before the colon.
constexpr const char* kEnglishReport = "File      x.bin\nError: Impossible to open the file x.bin.";
constexpr const char* kFrenchReport =
    "Fichier   x.bin\nErreur : Impossible d'ouvrir le fichier x.bin.";

TEST(MessageModeTest, TheStatedModeDecidesTheLibraryLanguage) {
    struct Case {
        MessageMode mode;
        std::uint8_t language;
        const char* report;
    };
    // Each of the three modes is crossed with both user languages: a single-language mode gives
    // its own report either way, while Bilingual follows the language.
    const Case cases[] = {
        {MessageMode::FrenchOnly, kLanguageEnglish, kFrenchReport},
        {MessageMode::FrenchOnly, kLanguageFrench, kFrenchReport},
        {MessageMode::EnglishOnly, kLanguageEnglish, kEnglishReport},
        {MessageMode::EnglishOnly, kLanguageFrench, kEnglishReport},
        {MessageMode::Bilingual, kLanguageEnglish, kEnglishReport},
        {MessageMode::Bilingual, kLanguageFrench, kFrenchReport},
    };
    for (const Case& c : cases) {
        setMessageMode(c.mode);
        ConsoleCaptureScope console("\n", c.language);
        errorRecord.raise(ErrorDomain::Files, kFileOpen, "x.bin");
        // ReportError prints the raised error and returns false.
        EXPECT_FALSE(ReportError());
        EXPECT_EQ(console.output(), c.report) << static_cast<int>(c.mode) << int(c.language);
    }
    // The mode and the error record are global, so both are put back for the tests that follow.
    setMessageMode(MessageMode::Bilingual);
    errorRecord = ErrorRecord();
}

}  // namespace
}  // namespace Ostrak
