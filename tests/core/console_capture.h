// SPDX-License-Identifier: MIT
// Captures console output and feeds console input for the duration of a test.
#pragma once

#include <cstdint>
#include <string>

#include "core/console.h"
#include "platform/console.h"

namespace Ostrak::Testing {

// While an instance lives, the platform console writes into capture_ and reads from
// capture_.input, and Language holds the chosen value; the destructor undoes both. Copying is
// deleted because the platform keeps the address of this object's capture_.
class ConsoleCaptureScope {
public:
    explicit ConsoleCaptureScope(std::string input = {}, std::uint8_t language = kLanguageEnglish)
        : savedLanguage_(Language) {
        capture_.input = std::move(input);
        Platform::setConsoleCapture(&capture_);
        Language = language;
    }
    ~ConsoleCaptureScope() {
        Platform::setConsoleCapture(nullptr);
        Language = savedLanguage_;
    }
    ConsoleCaptureScope(const ConsoleCaptureScope&) = delete;
    ConsoleCaptureScope& operator=(const ConsoleCaptureScope&) = delete;

    const std::string& output() const { return capture_.output; }
    // Counts the input characters consumed so far; tests use it to tell whether a report waited
    // for Enter.
    std::size_t inputUsed() const { return capture_.inputPos; }

private:
    Platform::ConsoleCapture capture_;
    std::uint8_t savedLanguage_;
};

}  // namespace Ostrak::Testing
