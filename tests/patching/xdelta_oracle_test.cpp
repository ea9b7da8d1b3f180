// The decoder against the reference encoder: deltas made at test time by Debian's
// xdelta3 (-S none, application header "~out.tmp//~in.tmp/") must give back their
// target byte for byte through applyVcdiffDelta and through the vcdapply tool.
// Skipped when xdelta3 is not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "patching/apply_patch.h"
#include "tests/patching/delta_support.h"

namespace Ostrak::Testing {
namespace {

constexpr std::size_t kBlock = 16384;
constexpr std::size_t kMiB = 1 << 20;

void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool haveEncoder() {
    static const bool found = std::system("xdelta3 -V >/dev/null 2>&1") == 0;
    return found;
}

int encode(const std::string& source, const std::string& target, const std::string& patch,
           const std::string& options = "-S none") {
    const std::string command = "xdelta3 -e -f " + options + " -A '~out.tmp//~in.tmp/' -s '" + source + "' '" +
                                target + "' '" + patch + "' 2>/dev/null";
    return std::system(command.c_str());
}

// A target made of pieces of the source (up to 64 KiB each, anywhere in it) with
// new bytes between them, as an edited file is.
Bytes editedTarget(const Bytes& source, std::size_t size, std::uint64_t seed) {
    Bytes target;
    target.reserve(size);
    const Bytes fresh = pseudoRandomBytes(1 << 16, seed ^ 0x5A5A);
    std::uint64_t state = seed;
    auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return state >> 33;
    };
    while (target.size() < size) {
        if (source.empty() || next() % 8 == 0) {
            const std::size_t length = 1 + next() % 64;
            const std::size_t from = next() % (fresh.size() - length);
            target.insert(target.end(), fresh.begin() + from, fresh.begin() + from + length);
        } else {
            const std::size_t from = next() % source.size();
            const std::size_t length = std::min<std::size_t>(1 + next() % 65536, source.size() - from);
            target.insert(target.end(), source.begin() + from, source.begin() + from + length);
        }
    }
    target.resize(size);
    return target;
}

struct OracleCase {
    const char* name;
    std::size_t sourceSize;
    std::size_t targetSize;
    bool related;
};

class XdeltaOracle : public ::testing::TestWithParam<OracleCase> {
protected:
    void SetUp() override {
        if (!haveEncoder()) {
            GTEST_SKIP() << "xdelta3 is not installed";
        }
        std::string prefix = std::string("oracle-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(prefix.begin(), prefix.end(), '/', '-');
        source_ = prefix + "-source";
        target_ = prefix + "-target";
        patch_ = prefix + "-patch";
        output_ = prefix + "-output";
    }
    void TearDown() override {
        for (const std::string* path : {&source_, &target_, &patch_, &output_}) {
            std::remove(path->c_str());
        }
    }
    std::int32_t apply(const Bytes& patch, std::size_t expectedSize) {
        return applyVcdiffDelta(patch, false, 0, 100, static_cast<std::uint32_t>(expectedSize), source_.c_str(),
                                output_.c_str(), "");
    }
    std::string source_;
    std::string target_;
    std::string patch_;
    std::string output_;
};

TEST_P(XdeltaOracle, GivesBackTheTarget) {
    const OracleCase& c = GetParam();
    const Bytes source = pseudoRandomBytes(c.sourceSize, c.sourceSize + 1);
    const Bytes target = c.related ? editedTarget(source, c.targetSize, c.targetSize)
                                   : pseudoRandomBytes(c.targetSize, c.targetSize + 7);
    writeFile(source_, source);
    writeFile(target_, target);
    ASSERT_EQ(encode(source_, target_, patch_), 0);
    ASSERT_EQ(apply(readFile(patch_), target.size()), 0);
    EXPECT_TRUE(readFile(output_) == target);
}

INSTANTIATE_TEST_SUITE_P(
    Patching, XdeltaOracle,
    ::testing::Values(OracleCase{"EmptyTarget", 100000, 0, true}, OracleCase{"OneByte", 100000, 1, true},
                      OracleCase{"BlockLessOne", 100000, kBlock - 1, true},
                      OracleCase{"OneBlock", 100000, kBlock, true},
                      OracleCase{"BlockAndOne", 100000, kBlock + 1, true},
                      OracleCase{"EightMiB", 8 * kMiB, 8 * kMiB, true},
                      OracleCase{"EightMiBAndOne", 8 * kMiB, 8 * kMiB + 1, true},
                      OracleCase{"FortyMegabytesOverSeveralWindows", 40'000'000, 40'000'000, true},
                      OracleCase{"UnrelatedToSource", 3 * kMiB, 3 * kMiB, false},
                      OracleCase{"SourceShorterThanTarget", 50000, 3 * kMiB, true},
                      OracleCase{"SourceLongerThanTarget", 20 * kMiB, 300000, true}),
    [](const auto& info) { return std::string(info.param.name); });

class XdeltaOracleFailures : public XdeltaOracle {
protected:
    // A 600 KB edited target of a 1 MiB source with 50000 new bytes in its middle,
    // so that its patch spans several chunks.
    void makeCase() {
        source = pseudoRandomBytes(kMiB, 11);
        target = editedTarget(source, 600000, 12);
        const Bytes fresh = pseudoRandomBytes(50000, 13);
        target.insert(target.begin() + 300000, fresh.begin(), fresh.end());
        writeFile(source_, source);
        writeFile(target_, target);
        ASSERT_EQ(encode(source_, target_, patch_), 0);
        patch = readFile(patch_);
        ASSERT_GT(patch.size(), 2 * kBlock);
    }
    Bytes source;
    Bytes target;
    Bytes patch;
};

TEST_P(XdeltaOracleFailures, WrongSourceFailsTheChecksum) {
    makeCase();
    Bytes altered = source;
    for (std::size_t i = 0; i < altered.size(); i += 4096) {
        altered[i] ^= 0x40;
    }
    writeFile(source_, altered);
    EXPECT_EQ(apply(patch, target.size()), static_cast<std::int32_t>(VcdiffStatus::ChecksumMismatch));
}

TEST_P(XdeltaOracleFailures, TruncatedPatchFails) {
    makeCase();
    // Cut inside the window, and at a multiple of the chunk size (a full last chunk).
    for (std::size_t length : {patch.size() / 2, kBlock, patch.size() - 1}) {
        const Bytes cut(patch.begin(), patch.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_NE(apply(cut, target.size()), 0) << length;
    }
}

TEST_P(XdeltaOracleFailures, SecondaryCompressionIsRefused) {
    makeCase();
    ASSERT_EQ(encode(source_, target_, patch_, "-S djw"), 0);
    EXPECT_EQ(apply(readFile(patch_), target.size()), static_cast<std::int32_t>(VcdiffStatus::SecondaryCompression));
}

// The last chunk is a full 16384 bytes: the patch still ends cleanly.
TEST_P(XdeltaOracleFailures, PatchOfWholeChunks) {
    source = pseudoRandomBytes(kMiB, 21);
    target = editedTarget(source, 400000, 22);
    // New bytes at the end add about one patch byte each: grow them until the patch
    // is a whole number of chunks.
    Bytes tail;
    for (int attempt = 0; attempt < 12; ++attempt) {
        Bytes full = target;
        full.insert(full.end(), tail.begin(), tail.end());
        writeFile(target_, full);
        writeFile(source_, source);
        ASSERT_EQ(encode(source_, target_, patch_), 0);
        patch = readFile(patch_);
        if (patch.size() % kBlock == 0) {
            target = full;
            break;
        }
        tail = pseudoRandomBytes(tail.size() + kBlock - patch.size() % kBlock, 23);
    }
    ASSERT_EQ(patch.size() % kBlock, 0u) << "no patch of whole chunks found";
    ASSERT_EQ(apply(patch, target.size()), 0);
    EXPECT_TRUE(readFile(output_) == target);
}

#ifdef OSTRAK_VCDAPPLY
TEST_P(XdeltaOracleFailures, ToolAppliesAndReportsFailures) {
    makeCase();
    const std::string tool = OSTRAK_VCDAPPLY;
    auto run = [&](const std::string& source, const std::string& patchPath, const std::string& output) {
        return std::system(("'" + tool + "' '" + source + "' '" + patchPath + "' '" + output + "' 2>/dev/null").c_str());
    };
    ASSERT_EQ(run(source_, patch_, output_), 0);
    EXPECT_TRUE(readFile(output_) == target);
    EXPECT_NE(run(source_, "no-such-patch", output_), 0);
    EXPECT_NE(run("no-such-source", patch_, output_), 0);
    EXPECT_NE(run(source_, patch_, "no-such-folder/output"), 0);
    writeFile(patch_, Bytes(patch.begin(), patch.begin() + static_cast<std::ptrdiff_t>(patch.size() / 2)));
    EXPECT_NE(run(source_, patch_, output_), 0);
    writeFile(patch_, patch);
    Bytes altered = source;
    for (std::size_t i = 0; i < altered.size(); i += 4096) {
        altered[i] ^= 0x40;
    }
    writeFile(source_, altered);
    EXPECT_NE(run(source_, patch_, output_), 0);
}
#endif

INSTANTIATE_TEST_SUITE_P(Patching, XdeltaOracleFailures, ::testing::Values(OracleCase{"Failures", 0, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Ostrak::Testing
