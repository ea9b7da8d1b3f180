// SPDX-License-Identifier: MIT
#include "core/errors.h"

#include <gtest/gtest.h>

#include <string>

#include "core/console.h"
#include "tests/core/console_capture.h"

namespace Ostrak {
namespace {

using Testing::ConsoleCaptureScope;

ErrorRecord recordOf(ErrorDomain domain, std::uint32_t code, const char* path = nullptr) {
    ErrorRecord record;
    if (path != nullptr) {
        record.raise(domain, code, path);
    } else {
        record.raise(domain, code);
    }
    return record;
}

struct ReportCase {
    ErrorRecord record;
    const char* french;
    const char* english;
};

std::string reportOf(const ErrorRecord& record, std::uint8_t language) {
    return ErrorReportText(record, language).c_str();
}

TEST(ErrorReportTest, FileDomainsNameTheFileAndTheMessage) {
    ErrorRecord missingFolder = recordOf(ErrorDomain::Files, 4, "D:\\jeux\\patch");
    ErrorRecord emptyPath = recordOf(ErrorDomain::Files, 259);
    const ReportCase cases[] = {
        {recordOf(ErrorDomain::Files, 260, "C:\\data\\disc.bin"),
         "Fichier   C:\\data\\disc.bin\nErreur : disc.bin n'est pas un fichier texte.",
         "File      C:\\data\\disc.bin\nError: disc.bin is not a text file."},
        {missingFolder,
         "Fichier   D:\\jeux\\patch\nErreur : Le dossier D:\\jeux\\patch n'existe pas.",
         "File      D:\\jeux\\patch\nError: Dir D:\\jeux\\patch doesn't exist."},
        {emptyPath,
         "Fichier   \nErreur : La taille \xE0 lire ne doit pas \xEAtre sup\xE9rieure \xE0 1Go.",
         "File      \nError: The length to read mustn't be higher than 1GB."},
        {recordOf(ErrorDomain::Files, 99, "a.bin"), "Fichier   a.bin\nErreur inconnue.",
         "File      a.bin\nUnknown error."},
        {recordOf(ErrorDomain::Images, 8, "p.tim"),
         "Fichier   p.tim\nErreur : Le fichier n'est pas au format TIM.",
         "File      p.tim\nError: The file is not in the TIM format."},
    };
    for (const ReportCase& c : cases) {
        EXPECT_EQ(reportOf(c.record, kLanguageFrench), c.french);
        EXPECT_EQ(reportOf(c.record, kLanguageEnglish), c.english);
    }
}

TEST(ErrorReportTest, ArgumentDomainShowsLineWordAndBounds) {
    ErrorRecord tooMany = recordOf(ErrorDomain::Arguments, 2);
    tooMany.line = 12;
    tooMany.argument = 4;
    ErrorRecord floatRange = recordOf(ErrorDomain::Arguments, 517, "x\\list.txt");
    floatRange.line = 3;
    floatRange.argument = 2;
    floatRange.min.d = 0.5;
    floatRange.max.d = 2;
    ErrorRecord shortRange = recordOf(ErrorDomain::Arguments, 258);
    shortRange.line = 1;
    shortRange.argument = 1;
    shortRange.min.i = -32768;
    shortRange.max.i = 32767;
    ErrorRecord unsignedRange = recordOf(ErrorDomain::Arguments, 516);
    unsignedRange.min.u = 0;
    unsignedRange.max.u = 0xFFFFFFFFu;
    ErrorRecord expected = recordOf(ErrorDomain::Arguments, 1025);
    expected.text = "TRACK";
    const ReportCase cases[] = {
        {tooMany,
         "Ligne     12\nArgument  4\nErreur : Il y a trop d'arguments. Il devrait y en avoir 3.",
         "Line      12\nArgument  4\nError: Too many arguments, there must be 3 argument(s)."},
        {floatRange,
         "Fichier   x\\list.txt\nLigne     3\nArgument  2\nErreur : L'argument string test\xE9 est "
         "bien un nombre float mais il devrait \xEAtre entre 0.500 et 2.000.",
         "File      x\\list.txt\nLine      3\nArgument  2\nError: The tested string argument is a "
         "float number but it must be between 0.500 and 2.000."},
        {shortRange,
         "Ligne     1\nArgument  1\nErreur : L'argument string test\xE9 devrait \xEAtre un nombre "
         "short. Min : -32768 Max : 32767.",
         "Line      1\nArgument  1\nError: The tested string argument is not a short number. "
         "Min : -32768 Max : 32767."},
        {unsignedRange,
         "Ligne     0\nArgument  0\nErreur : L'argument string test\xE9 est bien un nombre "
         "unsigned mais il devrait \xEAtre entre 0 et 4294967295.",
         "Line      0\nArgument  0\nError: The tested string argument is a unsigned number but "
         "it must be between 0 and 4294967295."},
        {expected,
         "Ligne     0\nArgument  0\nErreur : L'argument string test\xE9 est diff\xE9rent de "
         "\"TRACK\".",
         "Line      0\nArgument  0\nError: The tested string argument is different than "
         "\"TRACK\"."},
    };
    for (const ReportCase& c : cases) {
        EXPECT_EQ(reportOf(c.record, kLanguageFrench), c.french);
        EXPECT_EQ(reportOf(c.record, kLanguageEnglish), c.english);
    }
}

TEST(ErrorReportTest, IsoDomainPrintsTheCueLineOnlyForLineCodes) {
    ErrorRecord badTime = recordOf(ErrorDomain::Iso, 130, "g\\disc.cue");
    badTime.line = 5;
    ErrorRecord missing = recordOf(ErrorDomain::Iso, 5, "g\\disc.bin");
    missing.line = 5;
    missing.text = "SLUS_000.01";
    ErrorRecord form = recordOf(ErrorDomain::Iso, 7, "d.cue");
    EXPECT_EQ(reportOf(badTime, kLanguageEnglish),
              "File      g\\disc.cue\nLine      5\nError: The PREGAP time is invalid (must be "
              "XX:XX:XX).");
    EXPECT_EQ(reportOf(missing, kLanguageFrench),
              "Fichier   g\\disc.bin\nErreur : Le fichier SLUS_000.01 n'existe pas dans le "
              "fichier ISO.");
    EXPECT_EQ(reportOf(form, kLanguageEnglish),
              "File      d.cue\nError: The three first lines of the CUE file should be in this "
              "form:\n\nFILE \"BIN file name\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 "
              "00:00:00");
}

class ReportErrorTest : public testing::Test {
protected:
    void TearDown() override { errorRecord = ErrorRecord(); }
};

TEST_F(ReportErrorTest, SilentCases) {
    const struct {
        std::uint32_t domain;
        std::uint32_t code;
        bool result;
    } cases[] = {
        {2, 0, true}, {0, 7, true}, {5, 7, true}, {2, 0xFFFFFFFFu, false}, {0, 0xFFFFFFFFu, false}};
    for (const auto& c : cases) {
        ConsoleCaptureScope console("\n");
        errorRecord.domain = static_cast<ErrorDomain>(c.domain);
        errorRecord.code = c.code;
        EXPECT_EQ(ReportError(), c.result);
        EXPECT_EQ(console.output(), "");
        EXPECT_EQ(console.inputUsed(), 0u);  // no wait for Enter
    }
}

TEST_F(ReportErrorTest, PrintsWaitsForEnterAndKeepsTheRecord) {
    ConsoleCaptureScope console("\n\n", kLanguageEnglish);
    errorRecord.raise(ErrorDomain::Files, 1, "out\\x.bin");
    EXPECT_FALSE(ReportError());
    EXPECT_EQ(console.output(), "File      out\\x.bin\nError: Impossible to open the file x.bin.");
    EXPECT_EQ(console.inputUsed(), 1u);
    EXPECT_FALSE(ReportError());  // the same report again
    EXPECT_EQ(console.inputUsed(), 2u);
    EXPECT_EQ(errorRecord.code, 1u);
}

TEST(ErrorRecordTest, RaiseStoresTheFileAsAFilePath) {
    ErrorRecord record;
    record.raise(ErrorDomain::Files, 4, "D:/jeux/patch/");
    EXPECT_EQ(record.file.text(), "D:\\jeux\\patch");
    EXPECT_TRUE(record.file.isFile());
    record.raise(ErrorDomain::Files, 2);
    EXPECT_TRUE(record.file.empty());
}

}  // namespace
}  // namespace Ostrak
