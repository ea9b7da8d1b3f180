// SPDX-License-Identifier: MIT
#include "core/errors.h"

#include <cstdio>
#include <cstring>

#include "core/catalogue.h"
#include "core/console.h"
#include "platform/console.h"

namespace Ostrak {

// The record that ReportError reads and prints; the raise overloads write into whichever record
// they are called on.
ErrorRecord errorRecord;

// Clears file so that a path left by an earlier error is not printed with this one; line, text,
// argument, min and max keep their old values.
void ErrorRecord::raise(ErrorDomain errorDomain, std::uint32_t errorCode) {
    file = Dir();
    domain = errorDomain;
    code = errorCode;
}

void ErrorRecord::raise(ErrorDomain errorDomain, std::uint32_t errorCode, const Dir& path) {
    raise(errorDomain, errorCode, path.text());
}

void ErrorRecord::raise(ErrorDomain errorDomain, std::uint32_t errorCode, const char* path) {
    raise(errorDomain, errorCode, String(path));
}

void ErrorRecord::raise(ErrorDomain errorDomain, std::uint32_t errorCode, const String& path) {
    // path may be the record's own file text, which the next line empties.
    const String copy(path);  // NOLINT(performance-unnecessary-copy-initialization)
    file = Dir();
    // Inserting into the now-empty Dir at index 0 in kPathFile mode stores the text as a file
    // path, even when its last component holds no ".".
    file.insert(copy, 0, kPathFile);
    domain = errorDomain;
    code = errorCode;
}

namespace {

// Relies on Arguments to Iso being the numbers 1 to 4 with no gaps; None and any larger value
// count as unknown, and ReportError then prints nothing.
bool knownDomain(ErrorDomain domain) {
    return domain >= ErrorDomain::Arguments && domain <= ErrorDomain::Iso;
}

// Linear scan of the catalogue: the first row whose domain and code both match wins, and null
// leads to the "Unknown error." text.
const CatalogueRow* findRow(ErrorDomain domain, std::uint32_t code) {
    for (std::size_t i = 0; i < kCatalogueSize; ++i) {
        if (kCatalogue[i].domain == domain && kCatalogue[i].code == code) return &kCatalogue[i];
    }
    return nullptr;
}

// The domain is checked as well because numbers repeat across catalogues: 0x104 is
// kArgumentNotUnsigned in Arguments but kFileNotText in Files.
bool isArgumentCode(const ErrorRecord& record, ArgumentError notNumber, ArgumentError outOfRange) {
    return record.domain == ErrorDomain::Arguments &&
           (record.code == notNumber || record.code == outOfRange);
}

// A range bound as the code's number type prints it: the float check with "%.3f",
// the unsigned check as unsigned and every other check as signed, on the low 32 bits.
String boundText(const ErrorRecord& record, const ErrorBound& bound) {
    if (isArgumentCode(record, kArgumentNotFloat, kArgumentFloatOutOfRange)) {
        // Room for "%.3f" of any finite double, whose integer part alone can run to 309 digits.
        char digits[400];
        std::snprintf(digits, sizeof digits, "%.3f", bound.d);
        return String(digits);
    }
    if (isArgumentCode(record, kArgumentNotUnsigned, kArgumentUnsignedOutOfRange))
        return String(static_cast<std::uint32_t>(bound.u));
    // Signed view of the low 32 bits: a bound stored as 0xFFFFFFFF prints here as -1, while the
    // unsigned branch above would print 4294967295.
    return String(static_cast<std::int32_t>(static_cast<std::uint32_t>(bound.u)));
}

// name is not NUL-terminated, since it runs up to the closing brace, so keys match on length and
// bytes; an unknown key expands to nothing, and argument-1 with argument 3 gives 2.
String valueText(const ErrorRecord& record, const char* name, std::size_t length) {
    auto is = [&](const char* key) {
        return std::strlen(key) == length && std::memcmp(name, key, length) == 0;
    };
    if (is("path")) return record.file.text();
    if (is("name")) return record.file.fileNamePart().text();
    if (is("argument")) return String(record.argument);
    if (is("argument-1")) return String(record.argument - 1);
    if (is("min")) return boundText(record, record.min);
    if (is("max")) return boundText(record, record.max);
    if (is("text")) return record.text;
    return String();
}

// The catalogue text with each {value} replaced.
String expandMessage(const ErrorRecord& record, const char* pattern) {
    String message;
    for (const char* c = pattern; *c != '\0'; ++c) {
        // A '{' with no later '}' is copied as an ordinary character; otherwise everything up to
        // the first '}' is the key, so "{a{b}" looks up "a{b".
        const char* close = *c == '{' ? std::strchr(c, '}') : nullptr;
        if (close == nullptr) {
            message.appendChar(*c);
            continue;
        }
        message.append(valueText(record, c + 1, static_cast<std::size_t>(close - c - 1)));
        // The loop's ++c then steps past the closing brace.
        c = close;
    }
    return message;
}

void appendFileLine(const ErrorRecord& record, bool french, String& report) {
    report.append(french ? "Fichier   " : "File      ").append(record.file.text()).append("\n");
}

void appendLineNumber(const ErrorRecord& record, bool french, String& report) {
    report.append(french ? "Ligne     " : "Line      ").append(record.line).append("\n");
}

}  // namespace

String ErrorReportText(const ErrorRecord& record, std::uint8_t language) {
    const bool french = language == kLanguageFrench;
    String report;
    // Arguments print File only when a file is set, but always Line and Argument; Iso prints Line
    // only for codes 128 to 255; other domains print File even when it is empty.
    switch (record.domain) {
        case ErrorDomain::Arguments:
            if (!record.file.empty()) appendFileLine(record, french, report);
            appendLineNumber(record, french, report);
            report.append("Argument  ").append(record.argument).append("\n");
            break;
        case ErrorDomain::Iso:
            appendFileLine(record, french, report);
            if (namesCueLine(record.code)) appendLineNumber(record, french, report);
            break;
        default:
            appendFileLine(record, french, report);
            break;
    }
    const CatalogueRow* row = findRow(record.domain, record.code);
    if (row == nullptr) {
        report.append(french ? "Erreur inconnue." : "Unknown error.");
    } else {
        report.append(expandMessage(record, french ? row->french : row->english));
    }
    return report;
}

bool ReportError() {
    if (errorRecord.code == 0) return true;
    // A cancelled choice stays a failure whatever the domain left in the record.
    if (errorRecord.code == ErrorRecord::kCancelled) return false;
    // A code whose domain is outside 1 to 4 counts as no error and stays in the record.
    if (!knownDomain(errorRecord.domain)) return true;
    const std::uint8_t language = MessageLanguage();
    const String report = ErrorReportText(errorRecord, language);
    if (language == kLanguageFrench) {
        Print(report);
    } else {
        PrintPlain(report);
    }
    Platform::consoleReadChar();  // waits for Enter
    return false;
}

}  // namespace Ostrak
