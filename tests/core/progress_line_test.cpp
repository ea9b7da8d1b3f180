// SPDX-License-Identifier: MIT
#include "core/progress_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/core/console_capture.h"

namespace Ostrak {
namespace {

using Testing::ConsoleCaptureScope;

struct LineCase {
    const char* name;
    int from;
    int to;
    std::uint64_t total;
    std::vector<std::uint64_t> done;  // successive counts
    const char* printed;
};

class ProgressLineTest : public ::testing::TestWithParam<LineCase> {};

// A line is printed only when the truncated percentage moves; a total of 0 counts as
// done and one below what is done overshoots.
TEST_P(ProgressLineTest, PrintsEachNewPercentage) {
    const LineCase& c = GetParam();
    ConsoleCaptureScope console;
    ProgressLine line(String("\rStep ("), c.from, c.to);
    for (std::uint64_t done : c.done) line.update(done, c.total);
    EXPECT_EQ(console.output(), c.printed);
}

INSTANTIATE_TEST_SUITE_P(
    Core, ProgressLineTest,
    ::testing::Values(
        LineCase{"Whole", 0, 100, 10, {0, 1, 1, 3, 10}, "\rStep (10 %)\rStep (30 %)\rStep (100 %)"},
        // 29 ÷ 100 × 100 is just below 29 in floating point: the line shows 28.
        LineCase{"Truncated", 0, 100, 100, {29, 30}, "\rStep (28 %)\rStep (30 %)"},
        LineCase{"Part", 20, 40, 10, {0, 1, 5, 10}, "\rStep (22 %)\rStep (30 %)\rStep (40 %)"},
        LineCase{"EmptyTotal", 0, 100, 0, {0, 0}, "\rStep (100 %)"},
        LineCase{"Overshoot", 0, 100, 5, {10}, "\rStep (200 %)"}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// A step counted from 0: its header, then the line after each advance that moves the
// percentage; bytes only counted show at the next advance.
TEST(ProgressStepTest, HeaderThenAdvances) {
    ConsoleCaptureScope console;
    ProgressLine line("Step ", std::uint64_t{200});
    line.advance(1);
    line.count(99);
    line.advance(0);
    line.advance(100);
    EXPECT_EQ(line.done(), 200u);
    EXPECT_EQ(console.output(), "\nStep (0 %)\rStep (50 %)\rStep (100 %)");
}

TEST(ProgressStepTest, TwoLanguagesFollowTheLanguage) {
    for (std::uint8_t language : {kLanguageEnglish, kLanguageFrench}) {
        ConsoleCaptureScope console({}, language);
        printStepHeader("Writing ", "Ecriture ");
        ProgressLine line(String("\rWriting ("), String("\rEcriture ("));
        line.update(1, 2);
        EXPECT_EQ(console.output(), language == kLanguageFrench
                                        ? "\nEcriture (0 %)\rEcriture (50 %)"
                                        : "\nWriting (0 %)\rWriting (50 %)");
    }
}

}  // namespace
}  // namespace Ostrak
