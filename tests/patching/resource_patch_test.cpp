// SPDX-License-Identifier: MIT
// applyVcdiffPatch with the delta carried as a real resource of this test program
// (XDELTA_PATCH, type 256: a Windows resource in the Windows build, a linked blob on
// POSIX): the reference encoder's small delta in fixtures/encoder-small.vcdiff.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "patching/apply_patch.h"
#include "platform/console.h"
#include "tests/patching/delta_support.h"
#include "tests/support/scratch.h"

namespace Ostrak::Testing {
namespace {

// The progress prefix; only its first 14 plain ASCII bytes are compared below, so no encoding
// conversion is needed.
const char* const kQuillfortText =
    "\rEtape 2 sur 3 -> Patchage des fichiers en fran\xE7"
    "ais... (";

class ResourcePatch : public ScratchTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ScratchTest::SetUp());
        source_ = scratch() + "/in.tmp";
        target_ = scratch() + "/out.tmp";
        // The reference encoder's source, which the delta resource expects.
        write(encoderSource());
    }
    void TearDown() override {
        Platform::setConsoleCapture(nullptr);
        ScratchTest::TearDown();
    }
    // Overwrites the source file whole, so a test can swap in altered bytes.
    void write(const Bytes& bytes) const {
        std::ofstream out(source_, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    Bytes output() const {
        std::ifstream in(target_, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string source_;
    std::string target_;
};

TEST_F(ResourcePatch, AppliesTheResourceFoundWithoutRegardToCase) {
    const Bytes target = encoderTarget();
    Platform::ConsoleCapture capture;
    Platform::setConsoleCapture(&capture);
    // The name differs in case from XDELTA_PATCH and must still be found.
    const std::int32_t result =
        applyVcdiffPatch(true, 0, 100, static_cast<std::uint32_t>(target.size()), "Xdelta_patch",
                         source_.c_str(), target_.c_str(), kQuillfortText);
    Platform::setConsoleCapture(nullptr);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(output(), target);
    // One window: the line goes from the caller's 0 straight to 100, in one update.
    ASSERT_GE(capture.output.size(), 20u);
    EXPECT_EQ(capture.output.substr(0, 14), "\rEtape 2 sur 3");
    EXPECT_EQ(capture.output.substr(capture.output.size() - 7), "(100 %)");
    // A single carriage return means a single progress update.
    EXPECT_EQ(std::count(capture.output.begin(), capture.output.end(), '\r'), 1);
}

TEST_F(ResourcePatch, FailsWithoutTheResourceOrTheRightSource) {
    // No resource of that name gives NoResource before the source is read.
    EXPECT_EQ(applyVcdiffPatch(false, 0, 100, 1, "Missing_patch", source_.c_str(), target_.c_str(),
                               kQuillfortText),
              static_cast<std::int32_t>(PatchResult::NoResource));
    Bytes source = encoderSource();
    // Byte 3000 lies in source[1000, 5000), which the delta copies into the target, so the result
    // fails its checksum.
    source[3000] ^= 1;
    write(source);
    EXPECT_EQ(applyVcdiffPatch(false, 0, 100, 1, "XDELTA_PATCH", source_.c_str(), target_.c_str(),
                               kQuillfortText),
              static_cast<std::int32_t>(VcdiffStatus::ChecksumMismatch));
}

}  // namespace
}  // namespace Ostrak::Testing
