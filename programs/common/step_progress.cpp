// SPDX-License-Identifier: MIT
#include "programs/common/step_progress.h"

#include "core/console.h"
#include "core/string.h"

namespace Ostrak {

void printStepHeader(const char* text) {
    String line("\n");
    line.append(text).append("(0 %)");
    Print(line);
}

ProgressLine::ProgressLine(const char* text, std::uint64_t total) { start(text, total); }

void ProgressLine::start(const char* text, std::uint64_t total) {
    text_ = text;
    total_ = total;
    done_ = 0;
    // Resetting shown_ to 0 matches the "(0 %)" header, so advance leaves the line alone until the
    // whole percentage goes above 0.
    shown_ = 0;
    printStepHeader(text_);
}

void ProgressLine::advance(std::uint64_t amount) {
    done_ += amount;
    // An empty step counts as complete, so with total 0 the first advance shows 100 %. For
    // example, total 300 and done 4 give 1.33, which is shown as 1 %.
    const double share =
        total_ == 0 ? 1.0 : static_cast<double>(done_) / static_cast<double>(total_);
    const auto percent = static_cast<std::uint32_t>(share * 100.0);
    if (percent == shown_) return;
    shown_ = percent;
    String line("\r");
    line.append(text_).appendChar('(').append(percent).append(" %)");
    Print(line);
}

}  // namespace Ostrak
