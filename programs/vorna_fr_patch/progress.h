// The progress line of a step: a header ending in "(0 %)", then, each time the
// whole percentage done ÷ total × 100 (floating point, truncated) changes, the line
// rewritten in place after a carriage return.
#pragma once

#include <cstdint>

namespace Ostrak::VornaFr {

// Prints "\n", text and "(0 %)": the header of a step whose updates another part
// prints. text: the step's words up to the "(".
void printStepHeader(const char* text);

class ProgressLine {
public:
    // Prints "\n", text and "(0 %)". text: the step's words up to the "(".
    ProgressLine(const char* text, std::uint64_t total);
    // Counts amount more bytes done and rewrites the line if the percentage moved.
    void advance(std::uint64_t amount);

private:
    const char* text_;
    std::uint64_t total_;
    std::uint64_t done_ = 0;
    std::uint32_t shown_ = 0;
};

}  // namespace Ostrak::VornaFr
