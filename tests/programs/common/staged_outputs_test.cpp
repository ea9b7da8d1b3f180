// SPDX-License-Identifier: MIT
// The commit of a run's outputs: all of them take their final names or none does,
// and a commit that a crash cut short is settled by the next run's claim.
#include "programs/common/staged_outputs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/folder.h"
#include "tests/support/scratch_folder.h"

namespace Ostrak {
namespace {

using Testing::ScratchFolderTest;

const char* const finals[] = {"out\\cd1.bin", "out\\cd1.cue", "out\\cd2.bin"};
const char* const staged[] = {"out\\~new.tmp\\cd1.bin", "out\\~new.tmp\\cd1.cue",
                              "out\\~new.tmp\\cd2.bin"};
const char* const aside[] = {"out\\~new.tmp\\cd1.bin.old", "out\\~new.tmp\\cd1.cue.old",
                             "out\\~new.tmp\\cd2.bin.old"};
constexpr const char* journal = "out\\~new.tmp\\commit.txt";
constexpr const char* journalText = "cd1.bin\ncd1.cue\ncd2.bin\n";

class StagedOutputsTest : public ScratchFolderTest {
protected:
    void SetUp() override {
        ScratchFolderTest::SetUp();
        ASSERT_TRUE(Platform::makeFolder("out"));
        for (const char* path : finals) outputs_.add(Dir(path, false, kPathFile));
    }

    static std::string text(const char* path) {
        const std::vector<std::uint8_t> bytes = readFile(path);
        return {bytes.begin(), bytes.end()};
    }
    // The earlier run's outputs at their final names, and this run's staged ones.
    static void writeEarlier() {
        for (const char* path : finals) writeText(path, "old");
    }
    void claimAndStage() {
        ASSERT_EQ(outputs_.claim({}), nullptr);
        ASSERT_TRUE(Platform::makeFolder("out\\~new.tmp"));
        for (const char* path : staged) writeText(path, "new");
    }
    void expectFinals(const char* content) const {
        for (const char* path : finals) EXPECT_EQ(text(path), content) << path;
        EXPECT_FALSE(Platform::isFolder("out\\~new.tmp"));
    }

    StagedOutputs outputs_;
};

TEST_F(StagedOutputsTest, CommitReplacesEveryEarlierOutput) {
    writeEarlier();
    claimAndStage();
    Dir failed;
    ASSERT_TRUE(outputs_.commit(failed));
    expectFinals("new");
}

// The second image cannot take its name (a folder holds it): the first one and its
// CUE sheet, already moved, go back to the earlier run's content.
TEST_F(StagedOutputsTest, FailedRenameRestoresTheEarlierOutputs) {
    writeText(finals[0], "old");
    writeText(finals[1], "old");
    ASSERT_TRUE(Platform::makeFolder(finals[2]));
    claimAndStage();
    Dir failed;
    ASSERT_FALSE(outputs_.commit(failed));
    EXPECT_EQ(std::string(failed.c_str()), finals[2]);
    EXPECT_EQ(text(finals[0]), "old");
    EXPECT_EQ(text(finals[1]), "old");
    EXPECT_TRUE(Platform::isFolder(finals[2]));
    for (const char* path : staged) EXPECT_FALSE(Platform::isFile(path)) << path;
}

// Outputs in two folders (each with its own staging folder) are undone together too.
TEST_F(ScratchFolderTest, OutputsInTwoFoldersGoBackTogether) {
    ASSERT_TRUE(Platform::makeFolder("a"));
    ASSERT_TRUE(Platform::makeFolder("b"));
    writeText("a\\x.bin", "old");
    ASSERT_TRUE(Platform::makeFolder("b\\y.bin"));  // cannot be replaced
    StagedOutputs outputs;
    const Dir first = outputs.add(Dir("a\\x.bin", false, kPathFile));
    const Dir second = outputs.add(Dir("b\\y.bin", false, kPathFile));
    ASSERT_EQ(outputs.claim({}), nullptr);
    ASSERT_TRUE(Platform::makeFolder("a\\~new.tmp"));
    ASSERT_TRUE(Platform::makeFolder("b\\~new.tmp"));
    writeText(first.c_str(), "new");
    writeText(second.c_str(), "new");
    Dir failed;
    ASSERT_FALSE(outputs.commit(failed));
    EXPECT_EQ(readFile("a\\x.bin"), std::vector<std::uint8_t>({'o', 'l', 'd'}));
    EXPECT_FALSE(Platform::isFolder("a\\~new.tmp"));
    EXPECT_FALSE(Platform::isFolder("b\\~new.tmp"));
}

// A commit cut short, as the files lie after a crash at each point, settled by the
// next run's claim.
struct Crash {
    const char* name;
    int asideCount;  // earlier outputs moved aside
    int inCount;     // new outputs at their final names
    const char* settled;
};

class CommitCrashTest : public StagedOutputsTest, public testing::WithParamInterface<Crash> {};

TEST_P(CommitCrashTest, NextClaimSettlesTheOutputs) {
    const Crash& crash = GetParam();
    writeEarlier();
    ASSERT_TRUE(Platform::makeFolder("out\\~new.tmp"));
    writeText(journal, journalText);
    for (int i = 0; i < 3; ++i) {
        writeText(staged[i], "new");
        if (i < crash.asideCount) {
            ASSERT_TRUE(Platform::replaceFile(finals[i], aside[i]));
        }
        if (i < crash.inCount) {
            ASSERT_TRUE(Platform::replaceFile(staged[i], finals[i]));
        }
    }
    // Once all are in, the earlier ones are being removed: the first already is.
    if (crash.inCount == 3) {
        ASSERT_TRUE(Platform::removeFile(aside[0]));
    }

    StagedOutputs next;
    for (const char* path : finals) next.add(Dir(path, false, kPathFile));
    ASSERT_EQ(next.claim({}), nullptr);
    for (const char* path : finals) EXPECT_EQ(text(path), crash.settled) << path;
    for (const char* path : aside) EXPECT_FALSE(Platform::isFile(path)) << path;
    EXPECT_FALSE(Platform::isFile(journal));
}

INSTANTIATE_TEST_SUITE_P(Points, CommitCrashTest,
                         testing::Values(Crash{"JournalOnly", 0, 0, "old"},
                                         Crash{"SomeAside", 2, 0, "old"},
                                         Crash{"AllAside", 3, 0, "old"},
                                         Crash{"SomeIn", 3, 2, "old"}, Crash{"AllIn", 3, 3, "new"}),
                         [](const testing::TestParamInfo<Crash>& info) { return info.param.name; });

// Without a journal the staging folder holds only an interrupted run's partial
// outputs: they go, the earlier outputs stay.
TEST_F(StagedOutputsTest, ClaimRemovesAnInterruptedRunsFiles) {
    writeEarlier();
    ASSERT_TRUE(Platform::makeFolder("out\\~new.tmp"));
    writeText(staged[0], "partial");
    claimAndStage();
    StagedOutputs next;
    for (const char* path : finals) next.add(Dir(path, false, kPathFile));
    ASSERT_EQ(next.claim({}), nullptr);
    expectFinals("old");
}

}  // namespace
}  // namespace Ostrak
