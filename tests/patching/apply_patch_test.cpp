// SPDX-License-Identifier: MIT
// applyVcdiffDelta on small deltas built in code: files, results and the exact
// progress line. Runs in every build, the Windows one under wine included.
#include "patching/apply_patch.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "core/console.h"
#include "core/string.h"
#include "platform/console.h"
#include "tests/patching/delta_support.h"
#include "tests/support/files.h"
#include "tests/support/scratch.h"

namespace Ostrak::Testing {
namespace {

// The progress prefix with a Latin-1 byte; consoleForm converts it to the console's encoding
// before comparing.
const char* const kVornaText =
    "\rEtape 3 sur 4 -> Patchage des fichiers en fran\xE7"
    "ais... (";

// Windows of 1, 0, 2, 3 and 4 bytes: "a", "", "bc", "123", "ghij"; the fourth
// copies from the source "0123456789".
Bytes fourWindowDelta() {
    // A nonzero indicator gives the window a source segment of 10 bytes at position 0, the whole
    // source file.
    auto window = [](std::uint8_t indicator, std::uint64_t length, Bytes data, Bytes instructions,
                     Bytes addresses = {}) {
        Window w{indicator,
                 indicator != 0 ? std::uint64_t{10} : 0,
                 0,
                 length,
                 std::move(data),
                 std::move(instructions),
                 std::move(addresses)};
        return w;
    };
    return encodeDelta(
        {window(0, 1, bytesOf("a"), {2}), window(0, 0, {}, {}), window(1, 2, bytesOf("bc"), {3}),
         window(1, 3, {}, {19, 3}, {1}), window(0, 4, bytesOf("ghij"), {5})},
        0x04, bytesOf("~out.tmp//~in.tmp/"));
}

// Every test patches the source "0123456789" in in.tmp into out.tmp.
class ApplyDelta : public ScratchTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ScratchTest::SetUp());
        source_ = scratch() + "/in.tmp";
        target_ = scratch() + "/out.tmp";
        writeFile(source_, bytesOf("0123456789"));
    }
    void TearDown() override {
        // Clears the capture even when an assertion returned early, since the capture lives on the
        // test's stack.
        Platform::setConsoleCapture(nullptr);
        ScratchTest::TearDown();
    }
    std::string source_;
    std::string target_;
};

TEST_F(ApplyDelta, WritesTheTargetWindowByWindow) {
    const Bytes delta = fourWindowDelta();
    // Progress hidden; range 0 to 100 and an expected size of 10, the target's real length.
    ASSERT_EQ(
        applyVcdiffDelta(delta, false, 0, 100, 10, source_.c_str(), target_.c_str(), kVornaText),
        0);
    // Window 4 copies "123" of the source: COPY 3 is sized, SELF address 1.
    EXPECT_EQ(readFile(target_), bytesOf("abc123ghij"));
}

// from and to are the percentages the line spans, expectedSize the byte count taken as the whole,
// printed the percentages expected in order.
struct ProgressCase {
    const char* name;
    bool show;
    std::int32_t from;
    std::int32_t to;
    std::uint32_t expectedSize;
    std::vector<int> printed;
};

class ProgressLine : public ApplyDelta, public ::testing::WithParamInterface<ProgressCase> {};

// The console shows French text in its own encoding; only the text part changes.
std::string consoleForm(const char* text) {
    String converted;
    if (Platform::consoleEncoding() == Platform::ConsoleEncoding::Utf8) {
        ConvertToUtf8(text, converted);
    } else {
        ConvertToCodePage850(text, converted);
    }
    // Converted as a whole string, with the number and " %)" appended after it.
    return converted.c_str();
}

TEST_P(ProgressLine, PrintsEachNewPercentage) {
    const ProgressCase& c = GetParam();
    Platform::ConsoleCapture capture;
    Platform::setConsoleCapture(&capture);
    const std::int32_t result =
        applyVcdiffDelta(fourWindowDelta(), c.show, c.from, c.to, c.expectedSize, source_.c_str(),
                         target_.c_str(), kVornaText);
    Platform::setConsoleCapture(nullptr);
    ASSERT_EQ(result, 0);
    std::string expected;
    // One line per window that adds output; the empty window adds none, so five windows print four
    // lines.
    for (int percent : c.printed) {
        expected += consoleForm(kVornaText) + std::to_string(percent) + " %)";
    }
    EXPECT_EQ(capture.output, expected);
}

// Cumulative output after each window: 1, 1, 3, 6, 10 bytes.
INSTANTIATE_TEST_SUITE_P(
    Patching, ProgressLine,
    ::testing::Values(ProgressCase{"WholeRange", true, 0, 100, 10, {10, 30, 60, 100}},
                      ProgressCase{"PartRange", true, 20, 40, 10, {22, 26, 32, 40}},
                      ProgressCase{"NotWholeNumbers", true, 0, 100, 12, {8, 25, 50, 83}},
                      ProgressCase{"ExpectedTooSmall", true, 0, 100, 5, {20, 60, 120, 200}},
                      ProgressCase{"Hidden", false, 0, 100, 10, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ApplyDelta, FailuresPrintNothingAndReturnNonZero) {
    Platform::ConsoleCapture capture;
    Platform::setConsoleCapture(&capture);
    // One window whose stored checksum cannot match "a"; it fails before any progress is shown.
    Bytes wrongChecksum = encodeDelta({{0x04, 0, 0, 1, bytesOf("a"), {2}, {}, 0x12345678}});
    EXPECT_EQ(applyVcdiffDelta(wrongChecksum, true, 0, 100, 1, source_.c_str(), target_.c_str(),
                               kVornaText),
              static_cast<std::int32_t>(VcdiffStatus::ChecksumMismatch));
    EXPECT_EQ(capture.output, "");
}

TEST_F(ApplyDelta, FileFailuresReturnTheirResult) {
    const Bytes delta = fourWindowDelta();
    const std::string missingSource = scratch() + "/no-such-source.tmp";
    // The folder does not exist, so the target cannot be created.
    const std::string inMissingFolder = scratch() + "/no-such-folder/out.tmp";
    EXPECT_EQ(applyVcdiffDelta(delta, false, 0, 100, 10, missingSource.c_str(), target_.c_str(),
                               kVornaText),
              static_cast<std::int32_t>(PatchResult::SourceUnopened));
    EXPECT_EQ(applyVcdiffDelta(delta, false, 0, 100, 10, source_.c_str(), inMissingFolder.c_str(),
                               kVornaText),
              static_cast<std::int32_t>(PatchResult::TargetUnopened));
    // An empty delta is reported as NoResource.
    EXPECT_EQ(applyVcdiffDelta({}, false, 0, 100, 10, source_.c_str(), target_.c_str(), kVornaText),
              static_cast<std::int32_t>(PatchResult::NoResource));
}

TEST_F(ApplyDelta, TargetWindowsReadBackTheTargetFile) {
    // Window 2 copies "ell" from the target file written by window 1.
    const Bytes delta = encodeDelta({{0x00, 0, 0, 5, bytesOf("hello"), {6}, {}},
                                     {0x02, 3, 1, 4, bytesOf("!"), {19, 3, 2}, {0}}});
    // The expected size 9 is the full length of "hello" plus "ell!".
    ASSERT_EQ(
        applyVcdiffDelta(delta, false, 0, 100, 9, source_.c_str(), target_.c_str(), kVornaText), 0);
    EXPECT_EQ(readFile(target_), bytesOf("helloell!"));
}

TEST_F(ApplyDelta, DeltaCutShortFailsAtAnyLength) {
    const Bytes delta = fourWindowDelta();
    // A cut in the header, one inside a window and one a single byte short all report
    // TruncatedDelta rather than another error.
    for (std::size_t length : {std::size_t{3}, std::size_t{30}, delta.size() - 1}) {
        const Bytes cut(delta.begin(), delta.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_EQ(
            applyVcdiffDelta(cut, false, 0, 100, 10, source_.c_str(), target_.c_str(), kVornaText),
            static_cast<std::int32_t>(VcdiffStatus::TruncatedDelta))
            << length;
    }
}

}  // namespace
}  // namespace Ostrak::Testing
