// SPDX-License-Identifier: MIT
// The progress line of a long step: the step's words, "(", a whole percentage and
// " %)". A step that covers the part from–to of the line shows
// from + done ÷ total × (to − from), in floating point and truncated (a total of 0
// counts as done), and the line is printed again, after a carriage return, each
// time that number changes.
#pragma once

#include <cstdint>

#include "core/string.h"

namespace Ostrak {

// Prints "\n", text and "(0 %)": the header of a step whose updates follow.
void printStepHeader(const char* text);
// The same in two languages (PrintLang).
void printStepHeader(const char* english, const char* french);

class ProgressLine {
public:
    ProgressLine() = default;
    // text: what comes before the percentage (a "\r", the step's words and the "("),
    // printed with Print.
    explicit ProgressLine(const String& text, int from = 0, int to = 100);
    // The same in two languages, printed with PrintLang.
    ProgressLine(const String& english, const String& french, int from = 0, int to = 100);
    // As start.
    ProgressLine(const char* text, std::uint64_t total);

    // A step of total bytes, counted from 0 by advance: prints its header, text
    // being the step's words up to the "(".
    void start(const char* text, std::uint64_t total);
    // Counts amount more bytes done and rewrites the line if the percentage moved.
    void advance(std::uint64_t amount);
    // Counts amount more bytes done without rewriting the line; the next advance
    // shows them.
    void count(std::uint64_t amount) { done_ += amount; }
    [[nodiscard]] std::uint64_t done() const { return done_; }

    // The percentage done of total bytes shows.
    [[nodiscard]] int percentOf(std::uint64_t done, std::uint64_t total) const;
    // Prints the line for done of total when its percentage differs from the last
    // one printed (from at the start).
    void update(std::uint64_t done, std::uint64_t total);
    // Prints the line with percent, whatever was printed before.
    void print(int percent);

private:
    String english_;
    String french_;
    bool twoLanguages_ = false;
    int from_ = 0;
    int to_ = 100;
    int shown_ = 0;
    std::uint64_t total_ = 0;
    std::uint64_t done_ = 0;
};

}  // namespace Ostrak
