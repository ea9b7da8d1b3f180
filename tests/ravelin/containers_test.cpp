// SPDX-License-Identifier: MIT
#include "native/ravelin/containers.h"

#include <gtest/gtest.h>

#include "core/byte_order.h"
#include "native/ravelin/filecopy.h"
#include "platform/folder_handle.h"
#include "scratch.h"

namespace Ostrak::Ravelin {
namespace {

using namespace Testing;

// A named byte image that a split must refuse.
struct HostileCase {
    const char* what;
    Bytes bytes;
};

// Little-endian words, then tail bytes of 0xAA. A cpt holds a count and then count + 1 offsets
// from the file's start, the last equal to the file's end, so words({1, 12, 13}, 1) is one part of
// one byte at offset 12.
Bytes words(std::initializer_list<std::uint32_t> values, std::size_t tail = 0) {
    Bytes bytes;
    appendWords(bytes, values);
    bytes.resize(bytes.size() + tail, 0xAA);
    return bytes;
}

// A drp holds a 12-byte file header, here 0x11, then offset words ending at a zero word, then
// parts that each begin with a 12-byte header; tail bytes of 0xAA follow the list.
Bytes drpWith(std::initializer_list<std::uint32_t> list, std::size_t tail) {
    Bytes bytes(12, 0x11);
    appendWords(bytes, list);
    bytes.resize(bytes.size() + tail, 0xAA);
    return bytes;
}

// Fifty non-zero words and no zero word, so the offset list runs to the file's end.
Bytes drpWithoutEnd() {
    Bytes bytes(12, 0x11);
    for (int i = 0; i < 50; ++i) appendWords(bytes, {0x10});
    return bytes;
}

// The 200 offsets and the zero word end at 12 + 201 * 4 = 816, where part 0 begins; each part is a
// bare 12-byte header of zeros, so part i sits at 816 + 12 * i and the last part ends with the
// file.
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
    // Paths are joined with a backslash, the separator the part paths below also use.
    std::string path(const std::string& name) const { return folder + "\\" + name; }
    std::string folder;
};

TEST_F(Containers, HostileCptIsRefusedBeforeAnyPart) {
    // Each case breaks the cpt layout in one way.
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
    // The split waiting in the parts folder survives the refusal.
    ASSERT_TRUE(writeFile(path("bad.cpt"), words({1, 12, 13}, 1)));
    // This split leaves a one-byte part 0000 of 0xAA, which the checks below compare against.
    ASSERT_EQ(Success, cptSplit(folder, "bad.cpt"));
    for (const HostileCase& c : cases) {
        ASSERT_TRUE(writeFile(path("bad.cpt"), c.bytes));
        // Every malformed layout is reported as TooLarge, whatever the fault.
        EXPECT_EQ(TooLarge, cptSplit(folder, "bad.cpt")) << c.what;
        EXPECT_EQ(Bytes{0xAA}, readFile(path("bad.cpt_\\0000"))) << c.what;
        EXPECT_EQ(c.bytes, readFile(path("bad.cpt"))) << c.what;
        SplitRecord record;
        // The earlier split record stays readable after each refusal.
        EXPECT_EQ(Success, readSplitRecord(folder, "bad.cpt", record)) << c.what;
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
        EXPECT_EQ(TooLarge, drpSplit(folder, "bad.drp")) << c.what;
        // No split of bad.drp came before this, so the parts folder must not hold even a first
        // part.
        EXPECT_FALSE(exists(path("bad.drp_\\0000"))) << c.what;
        EXPECT_EQ(c.bytes, readFile(path("bad.drp"))) << c.what;
    }
}

TEST_F(Containers, MissingFilesAndUnsafeNames) {
    // A missing container gives FileNotOpened for a cpt but ImageNotOpened for a drp.
    EXPECT_EQ(FileNotOpened, cptSplit(folder, "missing.cpt"));
    EXPECT_EQ(ImageNotOpened, drpSplit(folder, "missing.drp"));
    // Parent steps, absolute and drive-relative names and the empty name are refused by the split
    // and by both rebuilds.
    for (const char* name : {"../x", "\\x", "C:x", ""}) {
        EXPECT_EQ(FileNotOpened, cptSplit(folder, name)) << name;
        EXPECT_EQ(FileNotOpened, cptRebuild(folder, name)) << name;
        EXPECT_EQ(FileNotOpened, drpRebuild(folder, name)) << name;
    }
    // A rebuild whose part file is gone fails and leaves the other parts, unpadded,
    // and no container; with the part back, the same split rebuilds.
    ASSERT_TRUE(writeFile(path("two.cpt"), words({2, 16, 21, 24}, 8)));
    ASSERT_EQ(Success, cptSplit(folder, "two.cpt"));
    Bytes second = readFile(path("two.cpt_\\0001"));
    ASSERT_TRUE(Platform::removeFile(path("two.cpt_\\0001").c_str()));
    EXPECT_EQ(FileNotOpened, cptRebuild(folder, "two.cpt"));
    // A rebuild pads parts to four bytes (see b.cpt below), so five bytes show that the failed
    // rebuild left this part untouched.
    EXPECT_EQ(Bytes(5, 0xAA), readFile(path("two.cpt_\\0000")));
    EXPECT_FALSE(exists(path("two.cpt")));
    ASSERT_TRUE(writeFile(path("two.cpt_\\0001"), second));
    EXPECT_EQ(Success, cptRebuild(folder, "two.cpt"));
    // A successful rebuild removes the parts folder.
    EXPECT_FALSE(exists(path("two.cpt_")));
}

// Each container's split waits in its own parts folder: several wait at once and are
// rebuilt in any order, and each is rebuilt once.
TEST_F(Containers, EverySplitWaitsForItsOwnRebuild) {
    // Both parts are four bytes, so a's rebuild matches the original byte for byte; b's one-byte
    // part does not.
    const Bytes a = words({2, 16, 20, 24}, 8);
    const Bytes b = words({1, 12, 13}, 1);
    // With no split waiting, a rebuild fails with ImageNotOpened.
    EXPECT_EQ(ImageNotOpened, cptRebuild(folder, "a.cpt"));
    for (bool aFirst : {true, false}) {
        ASSERT_TRUE(writeFile(path("a.cpt"), a));
        ASSERT_TRUE(writeFile(path("b.cpt"), b));
        ASSERT_EQ(Success, cptSplit(folder, "a.cpt"));
        ASSERT_EQ(Success, cptSplit(folder, "b.cpt"));
        // A cpt split is not rebuilt as a drp.
        EXPECT_EQ(ImageNotOpened, drpRebuild(folder, "a.cpt")) << "a split of the other kind";
        EXPECT_EQ(Success, cptRebuild(folder, aFirst ? "a.cpt" : "b.cpt"));
        EXPECT_EQ(Success, cptRebuild(folder, aFirst ? "b.cpt" : "a.cpt"));
        EXPECT_EQ(a, readFile(path("a.cpt")));
        // b's one-byte part is padded with 0x77 to four bytes, so its end offset moves from 13 to
        // 16.
        Bytes expected = words({1, 12, 16});
        expected.insert(expected.end(), {0xAA, 0x77, 0x77, 0x77});
        EXPECT_EQ(expected, readFile(path("b.cpt")));
        // Done: a second rebuild keeps the container.
        EXPECT_EQ(ImageNotOpened, cptRebuild(folder, "b.cpt"));
        EXPECT_EQ(expected, readFile(path("b.cpt")));
    }
}

// The drp list ends at the first part header's zero word, or at the rebuild's own
// zero word when there is no such header; either way the container splits back.
TEST_F(Containers, DrpRebuildSplitsBackIntoItsParts) {
    struct Case {
        const char* what;
        Bytes container;
        std::size_t listEnd;
    };
    // The list {20, 0} ends at 20, where a part begins whose header starts with 5, followed by
    // three bytes of 0x22.
    Bytes nonZeroHeader(12, 0x11);
    appendWords(nonZeroHeader, {20, 0});
    appendWords(nonZeroHeader, {5, 6, 7});
    nonZeroHeader.resize(nonZeroHeader.size() + 3, 0x22);
    // In the first case offset 16 points at the list's own zero word, which is also the first word
    // of part 0's all-zero header; the last case is a file header and a zero word only.
    const Case cases[] = {
        {"zero word heads the first part", drpWith({16, 0, 0, 0}, 2), 16},
        {"first part header starts with 5", nonZeroHeader, 20},
        {"no parts", drpWith({0}, 0), 16},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(writeFile(path("p.drp"), c.container));
        SplitRecord split;
        ASSERT_EQ(Success, drpSplit(folder, "p.drp")) << c.what;
        ASSERT_EQ(Success, readSplitRecord(folder, "p.drp", split)) << c.what;
        ASSERT_EQ(Success, drpRebuild(folder, "p.drp")) << c.what;
        Bytes rebuilt = readFile(path("p.drp"));
        SplitRecord again;
        ASSERT_EQ(Success, drpSplit(folder, "p.drp")) << c.what;
        ASSERT_EQ(Success, readSplitRecord(folder, "p.drp", again)) << c.what;
        // Splitting the rebuilt container must give back the same file header and part headers as
        // the first split.
        EXPECT_EQ(split.fileHeader, again.fileHeader) << c.what;
        ASSERT_EQ(split.parts.size(), again.parts.size()) << c.what;
        for (std::size_t i = 0; i < split.parts.size(); ++i)
            EXPECT_EQ(split.parts[i].header, again.parts[i].header) << c.what;
        // With parts, the rebuilt list's first offset shows where the list ended: 16 when the zero
        // header word doubles as the end mark, 20 when the rebuild writes its own zero word;
        // without parts the container is 16 bytes.
        EXPECT_EQ(c.listEnd, !split.parts.empty() ? readLe32(rebuilt.data() + 12) : rebuilt.size())
            << c.what;
        // Rebuilding again leaves no split of p.drp waiting for the next case.
        ASSERT_EQ(Success, drpRebuild(folder, "p.drp")) << c.what;
    }
}

TEST_F(Containers, SplitRecordHoldsHeadersAndSizes) {
    // Offsets 24 and 41: part 0 is a header {0, 1, 2} and five bytes, part 1 a header {0, 3, 4}
    // and seven bytes, so the recorded sizes exclude the headers.
    Bytes drp(12, 0x11);
    appendWords(drp, {24, 41, 0});
    appendWords(drp, {0, 1, 2});
    drp.resize(drp.size() + 5, 0x22);
    appendWords(drp, {0, 3, 4});
    drp.resize(drp.size() + 7, 0x33);
    ASSERT_TRUE(writeFile(path("r.drp"), drp));
    ASSERT_EQ(Success, drpSplit(folder, "r.drp"));
    SplitRecord record;
    ASSERT_EQ(Success, readSplitRecord(folder, "r.drp", record));
    EXPECT_EQ(ContainerKind::Drp, record.kind);
    DrpHeader fileHeader;
    // The record keeps the 12-byte file header as read, here all 0x11.
    fileHeader.fill(0x11);
    EXPECT_EQ(fileHeader, record.fileHeader);
    ASSERT_EQ(2u, record.parts.size());
    // Each part's header is kept as its 12 little-endian bytes.
    EXPECT_EQ((SplitRecord::Part{5, {0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}}), record.parts[0]);
    EXPECT_EQ((SplitRecord::Part{7, {0, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0}}), record.parts[1]);

    // Any damage to the record is found: every changed byte, and every cut.
    const Bytes bytes = encodeSplitRecord(record);
    // Flipping bit 0x40 of any one byte, or keeping only the first i bytes, must make decoding
    // fail.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        Bytes damaged = bytes;
        damaged[i] ^= 0x40;
        SplitRecord read;
        EXPECT_FALSE(decodeSplitRecord(damaged, read)) << "byte " << i;
        EXPECT_FALSE(decodeSplitRecord(std::span(bytes).first(i), read)) << "cut at " << i;
    }
    // A damaged record stops the rebuild, which then changes nothing.
    Bytes damaged = bytes;
    damaged[20] ^= 1;
    // The damaged record replaces the one the split wrote.
    ASSERT_TRUE(writeFile(path("r.drp_\\split.ravelin"), damaged));
    EXPECT_EQ(TooLarge, drpRebuild(folder, "r.drp"));
    // The split removed r.drp and the refused rebuild does not create it; part 0000 stays as five
    // bytes of 0x22.
    EXPECT_FALSE(exists(path("r.drp")));
    EXPECT_EQ(Bytes(5, 0x22), readFile(path("r.drp_\\0000")));
}

// A name's parts folder takes one more byte; a name too long for it is refused before
// anything is written or deleted, and every shorter one splits and rebuilds.
// The files are reached through a held folder, as the paths pass MAX_PATH on Win32.
TEST_F(Containers, LongNamesSplitOnlyWhenEveryNameFits) {
    // One part of four bytes at offset 12, padded with 0xAA.
    const Bytes container = words({1, 12, 16}, 4);
    Platform::FolderHandle held;
    ASSERT_TRUE(held.open(folder.c_str()));
    // Reads a file through the held folder; the buffer is one byte longer than the container, so a
    // longer file gives an empty result and is not cut to fit.
    auto content = [&](const std::string& name) {
        Platform::File file;
        Bytes bytes(container.size() + 1);
        std::uint64_t size = 0;
        if (!held.openFile(file, name, Platform::OpenMode::Read, false) || !file.size(size) ||
            size > bytes.size() || !file.read(bytes.data(), size)) {
            return Bytes();
        }
        bytes.resize(size);
        return bytes;
    };
    for (std::size_t length : {240, 247, 250, 254, 255}) {
        std::string name(length, 'n');
        Platform::File file;
        ASSERT_TRUE(held.createFile(file, name)) << length;
        ASSERT_TRUE(file.write(container.data(), container.size()));
        file.close();
        // A 255-character name would need a 256-character parts folder name, so the split refuses
        // it and the container stays.
        if (length == 255) {
            EXPECT_EQ(FileNotOpened, cptSplit(folder, name)) << length;
        } else {
            ASSERT_EQ(Success, cptSplit(folder, name)) << length;
            // After the split the container's name is free; after the rebuild the parts folder's
            // name is free.
            EXPECT_TRUE(held.isFree(name)) << length;
            EXPECT_EQ(Success, cptRebuild(folder, name)) << length;
            EXPECT_TRUE(held.isFree(name + "_")) << length;
        }
        EXPECT_EQ(container, content(name)) << length;
        // Removed so the next length starts from an empty folder; a failure here is ignored.
        static_cast<void>(held.removeFile(name));
    }
}

}  // namespace
}  // namespace Ostrak::Ravelin
