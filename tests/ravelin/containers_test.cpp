// SPDX-License-Identifier: MIT
#include "native/ravelin/containers.h"

#include <gtest/gtest.h>

#include "core/byte_order.h"
#include "native/ravelin/filecopy.h"
#include "scratch.h"

namespace Ostrak::Ravelin {
namespace {

using namespace Testing;

struct HostileCase {
    const char* what;
    Bytes bytes;
};

Bytes words(std::initializer_list<std::uint32_t> values, std::size_t tail = 0) {
    Bytes bytes;
    appendWords(bytes, values);
    bytes.resize(bytes.size() + tail, 0xAA);
    return bytes;
}

Bytes drpWith(std::initializer_list<std::uint32_t> list, std::size_t tail) {
    Bytes bytes(12, 0x11);
    appendWords(bytes, list);
    bytes.resize(bytes.size() + tail, 0xAA);
    return bytes;
}

Bytes drpWithoutEnd() {
    Bytes bytes(12, 0x11);
    for (int i = 0; i < 50; ++i) appendWords(bytes, {0x10});
    return bytes;
}

Bytes drpOf200Parts() {
    Bytes bytes(12, 0);
    for (std::uint32_t i = 0; i < 200; ++i) appendWords(bytes, {816 + 12 * i});
    appendWords(bytes, {0});
    bytes.resize(bytes.size() + 200 * 12, 0);
    return bytes;
}

class Containers : public ScratchTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ScratchTest::SetUp());
        folder = scratch();
    }
    std::string path(const std::string& name) const { return folder + "\\" + name; }
    std::string folder;
};

TEST_F(Containers, HostileCptIsRefusedBeforeAnyPart) {
    const HostileCase cases[] = {
        {"empty file", {}},
        {"negative count", words({0xFFFFFFFF, 8})},
        {"200 parts", words({200, 808})},
        {"huge count", words({0x7FFFFFFF})},
        {"table cut short", words({2, 16})},
        {"decreasing offsets", words({2, 20, 16, 24}, 8)},
        {"offset past the end", words({1, 12, 1000}, 4)},
        {"negative offset", words({1, 0x80000000, 12})},
    };
    for (const HostileCase& c : cases) {
        ASSERT_TRUE(writeFile(path("bad.cpt"), c.bytes));
        CptState state{3, "earlier.cpt"};
        EXPECT_EQ(TooLarge, cptSplit(state, folder, "bad.cpt")) << c.what;
        EXPECT_EQ(3, state.partCount) << c.what;
        EXPECT_EQ("earlier.cpt", state.container) << c.what;
        EXPECT_FALSE(exists(path("bad.cpt_\\0000"))) << c.what;
        EXPECT_EQ(c.bytes, readFile(path("bad.cpt"))) << c.what;
    }
}

TEST_F(Containers, HostileDrpIsRefusedBeforeAnyPart) {
    const HostileCase cases[] = {
        {"header cut short", Bytes(5, 1)},
        {"list without end", drpWithoutEnd()},
        {"offset past the end", drpWith({900, 0}, 16)},
        {"decreasing offsets", drpWith({40, 20, 0}, 40)},
        {"part shorter than its header", drpWith({24, 30, 0}, 30)},
        {"negative offset", drpWith({0x80000000, 0}, 12)},
        {"200 parts", drpOf200Parts()},
    };
    for (const HostileCase& c : cases) {
        ASSERT_TRUE(writeFile(path("bad.drp"), c.bytes));
        DrpState state;
        state.partCount = 3;
        EXPECT_EQ(TooLarge, drpSplit(state, folder, "bad.drp")) << c.what;
        EXPECT_EQ(3, state.partCount) << c.what;
        EXPECT_FALSE(exists(path("bad.drp_\\0000"))) << c.what;
    }
}

TEST_F(Containers, MissingFilesAndUnsafeNames) {
    CptState cpt;
    DrpState drp;
    EXPECT_EQ(FileNotOpened, cptSplit(cpt, folder, "missing.cpt"));
    EXPECT_EQ(ImageNotOpened, drpSplit(drp, folder, "missing.drp"));
    for (const char* name : {"../x", "\\x", "C:x", ""}) {
        EXPECT_EQ(FileNotOpened, cptSplit(cpt, folder, name)) << name;
        EXPECT_EQ(FileNotOpened, cptRebuild(cpt, folder, name)) << name;
        EXPECT_EQ(FileNotOpened, drpRebuild(drp, folder, name)) << name;
    }
    // A rebuild whose part file is gone fails and leaves the other parts, unpadded,
    // and no container; with the part back, the same split rebuilds.
    ASSERT_TRUE(writeFile(path("two.cpt"), words({2, 16, 21, 24}, 8)));
    ASSERT_EQ(Success, cptSplit(cpt, folder, "two.cpt"));
    Bytes second = readFile(path("two.cpt_\\0001"));
    Platform::removeFile(path("two.cpt_\\0001").c_str());
    EXPECT_EQ(FileNotOpened, cptRebuild(cpt, folder, "two.cpt"));
    EXPECT_EQ(Bytes(5, 0xAA), readFile(path("two.cpt_\\0000")));
    EXPECT_FALSE(exists(path("two.cpt")));
    EXPECT_FALSE(exists(path("two.cpt.rebuild~")));
    ASSERT_TRUE(writeFile(path("two.cpt_\\0001"), second));
    EXPECT_EQ(Success, cptRebuild(cpt, folder, "two.cpt"));
}

TEST_F(Containers, RebuildRunsOnlyForTheLastSplitOfItsKind) {
    CptState state;
    ASSERT_TRUE(writeFile(path("a.cpt"), words({2, 16, 20, 24}, 8)));
    ASSERT_TRUE(writeFile(path("b.cpt"), words({1, 12, 13}, 1)));
    EXPECT_EQ(ImageNotOpened, cptRebuild(state, folder, "a.cpt"));
    ASSERT_EQ(Success, cptSplit(state, folder, "a.cpt"));
    ASSERT_EQ(Success, cptSplit(state, folder, "b.cpt"));
    EXPECT_EQ(ImageNotOpened, cptRebuild(state, folder, "a.cpt"));
    EXPECT_FALSE(exists(path("a.cpt")));
    EXPECT_EQ(Bytes(4, 0xAA), readFile(path("a.cpt_\\0000")));
    EXPECT_EQ(Success, cptRebuild(state, folder, "b.cpt"));
    Bytes expected = words({1, 12, 16});
    expected.insert(expected.end(), {0xAA, 0x77, 0x77, 0x77});
    EXPECT_EQ(expected, readFile(path("b.cpt")));
    // Done: a second rebuild keeps the container.
    EXPECT_EQ(ImageNotOpened, cptRebuild(state, folder, "b.cpt"));
    EXPECT_EQ(expected, readFile(path("b.cpt")));
}

// The drp list ends at the first part header's zero word, or at the rebuild's own
// zero word when there is no such header; either way the container splits back.
TEST_F(Containers, DrpRebuildSplitsBackIntoItsParts) {
    struct Case {
        const char* what;
        Bytes container;
        std::size_t listEnd;
    };
    Bytes nonZeroHeader(12, 0x11);
    appendWords(nonZeroHeader, {20, 0});
    appendWords(nonZeroHeader, {5, 6, 7});
    nonZeroHeader.resize(nonZeroHeader.size() + 3, 0x22);
    const Case cases[] = {
        {"zero word heads the first part", drpWith({16, 0, 0, 0}, 2), 16},
        {"first part header starts with 5", nonZeroHeader, 20},
        {"no parts", drpWith({0}, 0), 16},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(writeFile(path("p.drp"), c.container));
        DrpState state;
        ASSERT_EQ(Success, drpSplit(state, folder, "p.drp")) << c.what;
        DrpState split = state;
        ASSERT_EQ(Success, drpRebuild(state, folder, "p.drp")) << c.what;
        Bytes rebuilt = readFile(path("p.drp"));
        ASSERT_EQ(Success, drpSplit(state, folder, "p.drp")) << c.what;
        EXPECT_EQ(split.partCount, state.partCount) << c.what;
        EXPECT_EQ(split.partHeaders, state.partHeaders) << c.what;
        EXPECT_EQ(c.listEnd, split.partCount > 0 ? readLe32(rebuilt.data() + 12) : rebuilt.size())
            << c.what;
        ASSERT_EQ(Success, drpRebuild(state, folder, "p.drp")) << c.what;
    }
}

}  // namespace
}  // namespace Ostrak::Ravelin
