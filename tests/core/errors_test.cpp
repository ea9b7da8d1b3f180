// SPDX-License-Identifier: MIT
#include "core/errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/console.h"
#include "tests/core/console_capture.h"

namespace Ostrak {
namespace {

using Testing::ConsoleCaptureScope;

// A code that no catalogue has.
constexpr std::uint32_t kCodeOfNoRow = 99;

// Every name of a code has exactly one row in the catalogue, and every row is the
// row of exactly one name: a code named but not worded, or worded but not named, or
// listed in the wrong domain fails here.
TEST(ErrorCatalogueTest, EveryNameHasOneRowAndEveryRowOneName) {
    // One named code together with the domain whose list it came from.
    struct Name {
        ErrorDomain domain;
        std::uint32_t code;
    };
    std::vector<Name> names;
    // Takes each code list whatever its array type; the cue codes are filed under the Iso domain
    // along with the ISO codes.
    auto add = [&names](ErrorDomain domain, const auto& list) {
        for (const std::uint32_t code : list) names.push_back({domain, code});
    };
    add(ErrorDomain::Arguments, kArgumentErrors);
    add(ErrorDomain::Files, kFileErrors);
    add(ErrorDomain::Images, kImageErrors);
    add(ErrorDomain::Iso, kIsoErrors);
    add(ErrorDomain::Iso, kCueErrors);
    // Builds a predicate that works on both CatalogueRow and Name, since each has domain and code
    // members.
    auto same = [](ErrorDomain domain, std::uint32_t code) {
        return [=](const auto& entry) { return entry.domain == domain && entry.code == code; };
    };
    const CatalogueRow* rowsEnd = kCatalogue + kCatalogueSize;
    // This loop catches names with no row or with duplicate rows; the next catches rows that no
    // name claims. Together with the size check, names and rows pair off one to one.
    for (const Name& name : names) {
        EXPECT_EQ(std::count_if(kCatalogue, rowsEnd, same(name.domain, name.code)), 1)
            << "domain " << static_cast<int>(name.domain) << " code " << name.code;
    }
    for (const CatalogueRow* row = kCatalogue; row != rowsEnd; ++row) {
        EXPECT_EQ(std::count_if(names.begin(), names.end(), same(row->domain, row->code)), 1)
            << "domain " << static_cast<int>(row->domain) << " code " << row->code;
    }
    EXPECT_EQ(names.size(), kCatalogueSize);
}

// Chooses between the two raise overloads, so a record built without a path keeps an empty file.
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

// ErrorReportText returns a String, which is copied into std::string so that EXPECT_EQ can compare
// and print it.
std::string reportOf(const ErrorRecord& record, std::uint8_t language) {
    return ErrorReportText(record, language).c_str();
}

// File and image reports begin with the file line, padded to ten columns, even when the path is
// empty, as it is for emptyPath. The not-text message names only the file name part (disc.bin),
// while the missing-folder message repeats the whole path. A code with no row still gets the file
// line, followed by the unknown-error text.
TEST(ErrorReportTest, FileDomainsNameTheFileAndTheMessage) {
    ErrorRecord missingFolder = recordOf(ErrorDomain::Files, kFileNoFolder, "D:\\jeux\\patch");
    ErrorRecord emptyPath = recordOf(ErrorDomain::Files, kFileReadTooLong);
    const ReportCase cases[] = {
        {recordOf(ErrorDomain::Files, kFileNotText, "C:\\data\\disc.bin"),
         "Fichier   C:\\data\\disc.bin\nErreur : disc.bin n'est pas un fichier texte.",
         "File      C:\\data\\disc.bin\nError: disc.bin is not a text file."},
        {missingFolder,
         "Fichier   D:\\jeux\\patch\nErreur : Le dossier D:\\jeux\\patch n'existe pas.",
         "File      D:\\jeux\\patch\nError: Dir D:\\jeux\\patch doesn't exist."},
        {emptyPath,
         "Fichier   \nErreur : La taille \xE0 lire ne doit pas \xEAtre sup\xE9rieure \xE0 1Go.",
         "File      \nError: The length to read mustn't be higher than 1GB."},
        {recordOf(ErrorDomain::Files, kCodeOfNoRow, "a.bin"), "Fichier   a.bin\nErreur inconnue.",
         "File      a.bin\nUnknown error."},
        {recordOf(ErrorDomain::Images, kImageNotTim, "p.tim"),
         "Fichier   p.tim\nErreur : Le fichier n'est pas au format TIM.",
         "File      p.tim\nError: The file is not in the TIM format."},
    };
    for (const ReportCase& c : cases) {
        EXPECT_EQ(reportOf(c.record, kLanguageFrench), c.french);
        EXPECT_EQ(reportOf(c.record, kLanguageEnglish), c.english);
    }
}

// The File line appears only when a path was raised, while Line and Argument always appear, even
// as 0. The bounds come from the min/max member that matches the code: d for floats, printed with
// three decimals (0.5 gives 0.500), i for shorts, u for unsigned, so 0xFFFFFFFF prints as
// 4294967295. The text field is quoted in the not-the-word message.
TEST(ErrorReportTest, ArgumentDomainShowsLineWordAndBounds) {
    ErrorRecord tooMany = recordOf(ErrorDomain::Arguments, kArgumentTooMany);
    tooMany.line = 12;
    tooMany.argument = 4;
    ErrorRecord floatRange =
        recordOf(ErrorDomain::Arguments, kArgumentFloatOutOfRange, "x\\list.txt");
    floatRange.line = 3;
    floatRange.argument = 2;
    floatRange.min.d = 0.5;
    floatRange.max.d = 2;
    ErrorRecord shortRange = recordOf(ErrorDomain::Arguments, kArgumentNotShort);
    shortRange.line = 1;
    shortRange.argument = 1;
    shortRange.min.i = -32768;
    shortRange.max.i = 32767;
    ErrorRecord unsignedRange = recordOf(ErrorDomain::Arguments, kArgumentUnsignedOutOfRange);
    unsignedRange.min.u = 0;
    unsignedRange.max.u = 0xFFFFFFFFu;
    ErrorRecord expected = recordOf(ErrorDomain::Arguments, kArgumentNotTheWord);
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
    ErrorRecord badTime = recordOf(ErrorDomain::Iso, kCueBadPregap, "g\\disc.cue");
    badTime.line = 5;
    ErrorRecord missing = recordOf(ErrorDomain::Iso, kIsoNoSuchName, "g\\disc.bin");
    missing.line = 5;
    missing.text = "SLUS_000.01";
    ErrorRecord form = recordOf(ErrorDomain::Iso, kCueHeaderForm, "d.cue");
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
    // errorRecord is global, so each test starts from a fresh record and leaves none behind.
    void TearDown() override { errorRecord = ErrorRecord(); }
};

// Code 0, and domains with no catalogue (None, and the value one past Iso), return true.
// kCancelled returns false. In every one of these cases nothing is printed.
TEST_F(ReportErrorTest, SilentCases) {
    const ErrorDomain noDomain = ErrorDomain::None;
    // A domain value with no entries, made by adding one to Iso.
    const auto pastTheDomains =
        static_cast<ErrorDomain>(static_cast<std::uint32_t>(ErrorDomain::Iso) + 1);
    const struct {
        ErrorDomain domain;
        std::uint32_t code;
        bool result;
    } cases[] = {{ErrorDomain::Files, 0, true},
                 {noDomain, kCueHeaderForm, true},
                 {pastTheDomains, kCueHeaderForm, true},
                 {ErrorDomain::Files, ErrorRecord::kCancelled, false},
                 {noDomain, ErrorRecord::kCancelled, false}};
    for (const auto& c : cases) {
        // A newline is offered so that any wait for Enter would show up in inputUsed.
        ConsoleCaptureScope console("\n");
        errorRecord.domain = c.domain;
        errorRecord.code = c.code;
        EXPECT_EQ(ReportError(), c.result);
        EXPECT_EQ(console.output(), "");
        EXPECT_EQ(console.inputUsed(), 0u);  // no wait for Enter
    }
}

// ReportError prints, consumes one line of input and returns false. The record is not cleared, so
// a second call reports it again and consumes the second line.
TEST_F(ReportErrorTest, PrintsWaitsForEnterAndKeepsTheRecord) {
    ConsoleCaptureScope console("\n\n", kLanguageEnglish);
    errorRecord.raise(ErrorDomain::Files, kFileOpen, "out\\x.bin");
    EXPECT_FALSE(ReportError());
    EXPECT_EQ(console.output(), "File      out\\x.bin\nError: Impossible to open the file x.bin.");
    EXPECT_EQ(console.inputUsed(), 1u);
    EXPECT_FALSE(ReportError());  // the same report again
    EXPECT_EQ(console.inputUsed(), 2u);
    EXPECT_EQ(errorRecord.code, kFileOpen);
}

// raise stores the path in file form, turning '/' into '\\' and dropping the trailing separator. A
// raise without a path clears the file left from the earlier raise.
TEST(ErrorRecordTest, RaiseStoresTheFileAsAFilePath) {
    ErrorRecord record;
    record.raise(ErrorDomain::Files, kFileNoFolder, "D:/jeux/patch/");
    EXPECT_EQ(record.file.text(), "D:\\jeux\\patch");
    EXPECT_TRUE(record.file.isFile());
    record.raise(ErrorDomain::Files, kFileBufferPosition);
    EXPECT_TRUE(record.file.empty());
}

}  // namespace
}  // namespace Ostrak
