// SPDX-License-Identifier: MIT
// Built twice, once linked with ostrak_messages_french and once with
// ostrak_messages_english: the library's reports and prompts follow the program's
// mode, whatever the user's language.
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

#if OSTRAK_EXPECT_FRENCH
constexpr MessageMode kExpectedMode = MessageMode::FrenchOnly;
constexpr const char* kReport = "Fichier   x.bin\nErreur : Impossible d'ouvrir le fichier x.bin.";
#else
constexpr MessageMode kExpectedMode = MessageMode::EnglishOnly;
constexpr const char* kReport = "File      x.bin\nError: Impossible to open the file x.bin.";
#endif

TEST(MessageModeTest, TheLinkedModeDecidesTheLibraryLanguage) {
    EXPECT_EQ(messageMode, kExpectedMode);
    for (const std::uint8_t language : {kLanguageEnglish, kLanguageFrench}) {
        ConsoleCaptureScope console("\n", language);
        errorRecord.raise(ErrorDomain::Files, kFileOpen, "x.bin");
        EXPECT_FALSE(ReportError());
        EXPECT_EQ(console.output(), kReport);
    }
    errorRecord = ErrorRecord();
}

}  // namespace
}  // namespace Ostrak
