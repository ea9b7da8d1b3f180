// SPDX-License-Identifier: MIT
// The progress line of a step: a header ending in "(0 %)", then, each time the
// whole percentage done ÷ total × 100 (floating point, truncated) changes, the line
// rewritten in place after a carriage return.
#pragma once

#include <cstdint>

namespace Ostrak {

// Prints "\n", text and "(0 %)": the header of a step whose updates another part
// prints. text: the step's words up to the "(".
void printStepHeader(const char* text);

class ProgressLine {
public:
    ProgressLine() = default;
    // As start.
    ProgressLine(const char* text, std::uint64_t total);
    // Prints the header of a step of total bytes and counts from 0. text: the step's
    // words up to the "(", kept by pointer.
    void start(const char* text, std::uint64_t total);
    // Counts amount more bytes done and rewrites the line if the percentage moved.
    void advance(std::uint64_t amount);
    // Counts amount more bytes done without rewriting the line; the next advance
    // shows them.
    void count(std::uint64_t amount) { done_ += amount; }
    std::uint64_t done() const { return done_; }

private:
    const char* text_ = nullptr;
    std::uint64_t total_ = 0;
    std::uint64_t done_ = 0;
    std::uint32_t shown_ = 0;
};

}  // namespace Ostrak
