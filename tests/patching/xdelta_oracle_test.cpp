// SPDX-License-Identifier: MIT
// The decoder against the reference encoder: deltas made at test time by Debian's
// xdelta3 (application header "~out.tmp//~in.tmp/"), without secondary compression,
// with its default one and with each of its secondary compressors, must give back
// their target byte for byte through applyVcdiffDelta and through the vcdapply tool.
//
// Natively the tests run xdelta3 themselves (and skip when it is not installed). A
// cross build cannot, so its tests run in two passes in one folder (see
// CMakeLists.txt): with OSTRAK_XDELTA_STAGE=inputs each test writes its source and
// target and appends the xdelta3 command it needs to encode.sh, which the host then
// runs; with OSTRAK_XDELTA_STAGE=apply each test finds its patch made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "patching/apply_patch.h"
#include "tests/patching/delta_support.h"
#include "tests/support/files.h"
#include "tests/support/scratch.h"

namespace Ostrak::Testing {
namespace {

constexpr std::size_t kBlock = 16384;
constexpr std::size_t kMiB = 1 << 20;

enum class Stage { Native, Inputs, Apply };

Stage stage() {
    const char* value = std::getenv("OSTRAK_XDELTA_STAGE");
    const std::string name = value == nullptr ? "" : value;
    return name == "inputs" ? Stage::Inputs : (name == "apply" ? Stage::Apply : Stage::Native);
}

bool haveEncoder() {
    static const bool found =
        stage() != Stage::Native || std::system("xdelta3 -V >/dev/null 2>&1") == 0;
    return found;
}

// Makes patch from source and target with xdelta3, or, in a staged run, writes the
// command down (inputs) or takes the patch already made (apply). Returns 0 when the
// patch is there to apply, 1 when the test has to stop here (inputs).
int encode(const std::string& source, const std::string& target, const std::string& patch,
           const std::string& options = "-S none") {
    const std::string command = "xdelta3 -e -f " + options + " -A '~out.tmp//~in.tmp/' -s '" +
                                source + "' '" + target + "' '" + patch + "' 2>/dev/null";
    switch (stage()) {
        case Stage::Native:
            return std::system(command.c_str());
        case Stage::Inputs: {
            std::ofstream script("encode.sh", std::ios::app);
            script << command << " || exit 1\n";
            return 1;
        }
        case Stage::Apply:
            return std::ifstream(patch).good() ? 0 : 2;
    }
    return 2;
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
            const std::size_t length =
                std::min<std::size_t>(1 + next() % 65536, source.size() - from);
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

// How xdelta3 compresses the sections of its windows: not at all, its default (lzma
// on Debian), and each of its secondary compressors.
struct Compressor {
    const char* name;
    const char* options;
};

constexpr Compressor kCompressors[] = {{"None", "-S none"},
                                       {"Default", ""},
                                       {"Lzma", "-S lzma"},
                                       {"Djw", "-S djw"},
                                       {"Fgk", "-S fgk"}};

void PrintTo(const Compressor& compressor, std::ostream* out) { *out << compressor.name; }

void PrintTo(const OracleCase& c, std::ostream* out) { *out << c.name; }

// A case's files: natively in the test's own folder; in a staged run in the folder
// both passes share (the current one), named after the test.
class OracleFiles : public ScratchTest {
protected:
    void name() {
        std::string prefix = scratch() + "/";
        if (stage() != Stage::Native) {
            prefix = std::string("oracle-") +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-";
            std::replace(prefix.begin(), prefix.end(), '/', '-');
        }
        source_ = prefix + "source";
        target_ = prefix + "target";
        patch_ = prefix + "patch";
        output_ = prefix + "output";
    }
    // The second pass of a staged run removes what the first one kept for it.
    void TearDown() override {
        if (stage() == Stage::Apply) {
            for (const std::string* path : {&source_, &target_, &patch_, &output_}) {
                std::remove(path->c_str());
            }
        }
        ScratchTest::TearDown();
    }
    std::int32_t apply(const Bytes& patch, std::size_t expectedSize) {
        return applyVcdiffDelta(patch, false, 0, 100, static_cast<std::uint32_t>(expectedSize),
                                source_.c_str(), output_.c_str(), "");
    }
    // The files of the case in a staged run: written by the first pass, read back
    // by the second.
    void writeInputs(const Bytes& source, const Bytes& target) {
        if (stage() != Stage::Apply) {
            writeFile(source_, source);
            writeFile(target_, target);
        }
    }
    std::string source_;
    std::string target_;
    std::string patch_;
    std::string output_;
};

// A case over patches that xdelta3 makes, skipped where it is not installed.
template <typename Param>
class XdeltaCase : public OracleFiles, public ::testing::WithParamInterface<Param> {
protected:
    void SetUp() override {
        if (!haveEncoder()) {
            GTEST_SKIP() << "xdelta3 is not installed";
        }
        ASSERT_NO_FATAL_FAILURE(ScratchTest::SetUp());
        name();
    }
};

using XdeltaOracle = XdeltaCase<std::tuple<Compressor, OracleCase>>;

TEST_P(XdeltaOracle, GivesBackTheTarget) {
    const auto& [compressor, c] = GetParam();
    const Bytes source = pseudoRandomBytes(c.sourceSize, c.sourceSize + 1);
    const Bytes target = c.related ? editedTarget(source, c.targetSize, c.targetSize)
                                   : pseudoRandomBytes(c.targetSize, c.targetSize + 7);
    writeInputs(source, target);
    const int encoded = encode(source_, target_, patch_, compressor.options);
    if (encoded == 1) {
        GTEST_SKIP() << "inputs written";
    }
    ASSERT_EQ(encoded, 0);
    ASSERT_EQ(apply(readFile(patch_), target.size()), 0);
    EXPECT_TRUE(readFile(output_) == target);
}

INSTANTIATE_TEST_SUITE_P(
    Patching, XdeltaOracle,
    ::testing::Combine(
        ::testing::ValuesIn(kCompressors),
        ::testing::Values(
            OracleCase{"EmptyTarget", 100000, 0, true}, OracleCase{"OneByte", 100000, 1, true},
            OracleCase{"BlockLessOne", 100000, kBlock - 1, true},
            OracleCase{"OneBlock", 100000, kBlock, true},
            OracleCase{"BlockAndOne", 100000, kBlock + 1, true},
            OracleCase{"EightMiB", 8 * kMiB, 8 * kMiB, true},
            OracleCase{"EightMiBAndOne", 8 * kMiB, 8 * kMiB + 1, true},
            OracleCase{"FortyMegabytesOverSeveralWindows", 40'000'000, 40'000'000, true},
            OracleCase{"UnrelatedToSource", 3 * kMiB, 3 * kMiB, false},
            OracleCase{"SourceShorterThanTarget", 50000, 3 * kMiB, true},
            OracleCase{"SourceLongerThanTarget", 20 * kMiB, 300000, true})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// Where the sections of a patch's first window lie (RFC 3284 sections 4.1 to 4.3),
// and which of them went through the secondary compressor.
struct SectionSpan {
    std::size_t start;
    std::size_t length;
    bool compressed;
};

std::vector<SectionSpan> firstWindowSections(const Bytes& patch) {
    std::size_t at = 4;
    auto integer = [&] {
        std::uint64_t value = 0;
        while (patch.at(at) & 0x80) {
            value = (value << 7) | (patch[at++] & 0x7F);
        }
        return (value << 7) | patch[at++];
    };
    const std::uint8_t header = patch.at(at++);
    at += (header & 0x01) != 0 ? 1 : 0;
    if ((header & 0x04) != 0) {
        at += integer();
    }
    const std::uint8_t window = patch.at(at++);
    if ((window & 0x03) != 0) {
        integer();
        integer();
    }
    integer();
    integer();
    const std::uint8_t sections = patch.at(at++);
    const std::uint64_t lengths[3] = {integer(), integer(), integer()};
    at += (window & 0x04) != 0 ? 4 : 0;
    std::vector<SectionSpan> out;
    for (int i = 0; i < 3; ++i) {
        out.push_back({at, static_cast<std::size_t>(lengths[i]), (sections & (1 << i)) != 0});
        at += lengths[i];
    }
    return out;
}

using XdeltaDamagedSection = XdeltaCase<Compressor>;

// A byte changed anywhere in a compressed section, its length included, gives an
// error, or at worst (a padding bit) the right target: never a wrong one.
TEST_P(XdeltaDamagedSection, FailsAndNeverGivesAWrongTarget) {
    // New bytes of few values in the middle, so that every section compresses.
    const Bytes source = pseudoRandomBytes(kMiB, 31);
    Bytes target = editedTarget(source, 600000, 32);
    Bytes fresh = pseudoRandomBytes(50000, 33);
    for (std::uint8_t& byte : fresh) {
        byte &= 0x0F;
    }
    target.insert(target.begin() + 300000, fresh.begin(), fresh.end());
    writeInputs(source, target);
    const int encoded = encode(source_, target_, patch_, GetParam().options);
    if (encoded == 1) {
        GTEST_SKIP() << "inputs written";
    }
    ASSERT_EQ(encoded, 0);
    const Bytes patch = readFile(patch_);
    int damaged = 0;
    int refused = 0;
    for (const SectionSpan& section : firstWindowSections(patch)) {
        if (!section.compressed) {
            continue;
        }
        for (std::size_t offset : {std::size_t{0}, std::size_t{4}, section.length / 3,
                                   section.length / 2, section.length - 2, section.length - 1}) {
            Bytes altered = patch;
            altered[section.start + offset] ^= 0x24;
            ++damaged;
            const std::int32_t result = apply(altered, target.size());
            if (result != 0) {
                ++refused;
            } else {
                EXPECT_TRUE(readFile(output_) == target)
                    << "offset " << offset << " of a section at " << section.start;
            }
        }
    }
    EXPECT_GE(damaged, 12) << "fewer compressed sections than expected";
    EXPECT_GE(refused, damaged - 2);
}

INSTANTIATE_TEST_SUITE_P(Patching, XdeltaDamagedSection,
                         ::testing::ValuesIn(kCompressors + 1, std::end(kCompressors)),
                         [](const auto& info) { return std::string(info.param.name); });

// The failures, natively only: they change the patch or the source between runs.
class XdeltaOracleFailures : public OracleFiles, public ::testing::WithParamInterface<OracleCase> {
protected:
    void SetUp() override {
        if (!haveEncoder() || stage() != Stage::Native) {
            GTEST_SKIP() << "xdelta3 is not at hand";
        }
        ASSERT_NO_FATAL_FAILURE(ScratchTest::SetUp());
        name();
    }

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
    EXPECT_EQ(apply(patch, target.size()),
              static_cast<std::int32_t>(VcdiffStatus::ChecksumMismatch));
}

TEST_P(XdeltaOracleFailures, TruncatedPatchFails) {
    makeCase();
    // Cut inside the window, and at a multiple of the chunk size (a full last chunk).
    for (std::size_t length : {patch.size() / 2, kBlock, patch.size() - 1}) {
        const Bytes cut(patch.begin(), patch.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_NE(apply(cut, target.size()), 0) << length;
    }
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
    // -f: the earlier output may be replaced, and a failed run must keep it.
    auto run = [&](const std::string& source, const std::string& patchPath,
                   const std::string& output) {
        return std::system(
            ("'" + tool + "' -f '" + source + "' '" + patchPath + "' '" + output + "' 2>/dev/null")
                .c_str());
    };
    ASSERT_EQ(run(source_, patch_, output_), 0);
    EXPECT_TRUE(readFile(output_) == target);
    EXPECT_NE(run(source_, scratch() + "/no-such-patch", output_), 0);
    EXPECT_NE(run(scratch() + "/no-such-source", patch_, output_), 0);
    EXPECT_NE(run(source_, patch_, scratch() + "/no-such-folder/output"), 0);
    writeFile(patch_,
              Bytes(patch.begin(), patch.begin() + static_cast<std::ptrdiff_t>(patch.size() / 2)));
    EXPECT_NE(run(source_, patch_, output_), 0);
    writeFile(patch_, patch);
    Bytes altered = source;
    for (std::size_t i = 0; i < altered.size(); i += 4096) {
        altered[i] ^= 0x40;
    }
    writeFile(source_, altered);
    EXPECT_NE(run(source_, patch_, output_), 0);
    EXPECT_TRUE(readFile(output_) == target);
    EXPECT_FALSE(std::filesystem::exists(output_ + ".part"));
    // A patch of the encoder's default settings, its sections compressed.
    writeFile(source_, source);
    ASSERT_EQ(encode(source_, target_, patch_, ""), 0);
    ASSERT_EQ(run(source_, patch_, output_), 0);
    EXPECT_TRUE(readFile(output_) == target);
}
#endif

INSTANTIATE_TEST_SUITE_P(Patching, XdeltaOracleFailures,
                         ::testing::Values(OracleCase{"Failures", 0, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Ostrak::Testing
