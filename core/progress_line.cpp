// SPDX-License-Identifier: MIT
#include "core/progress_line.h"

#include <algorithm>

#include "core/console.h"

namespace Ostrak {

namespace {

// The header starts on a new line and shows 0 %, which the progress lines then overwrite.
String headerLine(const char* text) {
    String line("\n");
    line.append(text).append("(0 %)");
    return line;
}

}  // namespace

void printStepHeader(const char* text) { Print(headerLine(text)); }

void printStepHeader(const char* english, const char* french) {
    PrintLang(headerLine(english), headerLine(french));
}

// shown_ starts at from, so nothing prints until the percentage changes.
ProgressLine::ProgressLine(const String& text, int from, int to)
    : english_(text), from_(from), to_(to), shown_(from) {}

ProgressLine::ProgressLine(const String& english, const String& french, int from, int to)
    : english_(english), french_(french), twoLanguages_(true), from_(from), to_(to), shown_(from) {}

ProgressLine::ProgressLine(const char* text, std::uint64_t total) { start(text, total); }

// Starting with "\r" makes each print overwrite the header line printed just after.
void ProgressLine::start(const char* text, std::uint64_t total) {
    english_ = String("\r");
    english_.append(text).appendChar('(');
    twoLanguages_ = false;
    from_ = 0;
    to_ = 100;
    shown_ = 0;
    total_ = total;
    done_ = 0;
    printStepHeader(text);
}

void ProgressLine::advance(std::uint64_t amount) {
    done_ += amount;
    update(done_, total_);
}

// With from 20, to 60 and done 3 of total 4, the result is 20 + 0.75 * 40 = 50. A total of 0
// counts as complete and gives to.
int ProgressLine::percentOf(std::uint64_t done, std::uint64_t total) const {
    const double share = total == 0 ? 1.0 : static_cast<double>(done) / static_cast<double>(total);
    // A total far below what is done only overshoots; the conversion stays defined.
    return static_cast<int>(std::clamp(from_ + share * (to_ - from_), -2147483648.0, 2147483647.0));
}

void ProgressLine::update(std::uint64_t done, std::uint64_t total) {
    const int percent = percentOf(done, total);
    // Printing only on a change keeps many small advances from flooding the console.
    if (percent != shown_) print(percent);
}

void ProgressLine::print(int percent) {
    // Stored so that update can compare the next percentage against it.
    shown_ = percent;
    String english(english_);
    english.append(percent).append(" %)");
    if (!twoLanguages_) {
        Print(english);
        return;
    }
    String french(french_);
    french.append(percent).append(" %)");
    PrintLang(english, french);
}

}  // namespace Ostrak
