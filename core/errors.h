// SPDX-License-Identifier: MIT
// The global error record and its report.
#pragma once

#include <cstdint>

#include "core/dir.h"
#include "core/string.h"

namespace Ostrak {

// The catalogue an error code belongs to.
enum class ErrorDomain : std::uint32_t {
    None = 0,
    Arguments = 1,  // word checks on text lines
    Files = 2,      // disk files and folders
    Images = 3,     // PSD and TIM picture codecs (catalogue only)
    Iso = 4,        // disc images and CUE sheets
};

// A bound of a failed range check: signed or unsigned 64-bit, or a double for the
// float checks; the report prints the form that the code's type calls for.
union ErrorBound {
    std::int64_t i;
    std::uint64_t u;
    double d;
};

// The one record that every failing library operation fills instead of throwing.
// A successful operation that touches it sets code 0 and leaves the rest as it was.
struct ErrorRecord {
    static constexpr std::uint32_t kCancelled = 0xFFFFFFFFu;  // the user chose "none"

    Dir file;                // file or folder concerned, stored as a file path
    std::uint32_t line = 0;  // 1-based text line
    String text;             // expected word (Arguments 1025) or looked-up name (Iso 5)
    ErrorBound max{0};
    ErrorBound min{0};           // also the expected number of Arguments 1026
    std::uint32_t argument = 0;  // 1-based word; file identifier of Iso 6
    ErrorDomain domain = ErrorDomain::None;
    std::uint32_t code = 0;

    [[nodiscard]] bool failed() const { return code != 0; }
    void succeed() { code = 0; }
    // Raises code of domain with no file concerned.
    void raise(ErrorDomain errorDomain, std::uint32_t errorCode);
    // Raises code of domain for a file or folder: file = path in file-path mode.
    void raise(ErrorDomain errorDomain, std::uint32_t errorCode, const Dir& path);
    void raise(ErrorDomain errorDomain, std::uint32_t errorCode, const char* path);
    void raise(ErrorDomain errorDomain, std::uint32_t errorCode, const String& path);
};

extern ErrorRecord errorRecord;

// True when no error is pending (code 0, or a domain outside 1-4). False and silent
// for a cancelled choice (code kCancelled). Otherwise prints the report of the
// pending error in the library's message language (header lines, then the message),
// waits for Enter and returns false. The record is left as it is.
[[nodiscard]] bool ReportError();

// The report ReportError prints, in language (1 English, 2 French), without the
// console conversion.
[[nodiscard]] String ErrorReportText(const ErrorRecord& record, std::uint8_t language);

}  // namespace Ostrak
