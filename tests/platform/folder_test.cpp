// SPDX-License-Identifier: MIT
#include "platform/folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file.h"
#include "tests/support/scratch.h"

namespace Ostrak::Platform {
namespace {

class PlatformFolderTest : public Testing::ScratchTest {
protected:
    // The starting folder is saved before anything changes it, so TearDown can go back to it;
    // home_ keeps the scratch folder in the form currentFolder gives.
    void SetUp() override {
        start_ = currentFolder();
        ASSERT_FALSE(start_.empty());
        ASSERT_NO_FATAL_FAILURE(ScratchTest::SetUp());
        // The relative paths of the tests start in the test's own folder.
        ASSERT_TRUE(setCurrentFolder(scratch().c_str()));
        home_ = currentFolder();
        // root_ is relative, so it is made inside the scratch folder that is now current.
        ASSERT_TRUE(makeFolder(root_.c_str()));
    }
    void TearDown() override {
        EXPECT_TRUE(setCurrentFolder(start_.c_str()));
        ScratchTest::TearDown();
    }
    // The length comes from std::string(bytes), so the written text stops at the first NUL.
    void create(const char* name, const char* bytes) {
        File file;
        ASSERT_TRUE(file.open((root_ + "\\" + name).c_str(), OpenMode::Truncate, false)) << name;
        ASSERT_TRUE(file.write(bytes, std::string(bytes).size()));
    }

    std::string start_;
    std::string home_;
    const std::string root_ = "root";
};

TEST_F(PlatformFolderTest, ListingsIncludeDotsAndComeInByteOrder) {
    create("b.bin", "b");
    create("a.bin", "a");
    create("C.bin", "C");  // upper case sorts first in byte order
    ASSERT_TRUE(makeFolder((root_ + "\\sub").c_str()));
    ASSERT_TRUE(makeFolder((root_ + "\\sub").c_str()));  // existing: still success
    FolderListing listing;
    ASSERT_TRUE(listing.start(root_.c_str()));
    std::vector<std::string> names;
    FolderEntry entry;
    while (listing.next(entry)) names.push_back(entry.name + (entry.isFolder ? "\\" : ""));
    // '.' (0x2E) sorts before 'C' (0x43), which sorts before 'a' (0x61); folders, "." and ".."
    // included, get a trailing backslash in this list.
    EXPECT_EQ(names, (std::vector<std::string>{".\\", "..\\", "C.bin", "a.bin", "b.bin", "sub\\"}));
    EXPECT_FALSE(listing.start((root_ + "\\missing").c_str()));
}

// The path from inside root_ has no forward slash, ends in "root", and entering it again from
// home_ gives back the same string.
TEST_F(PlatformFolderTest, CurrentFolderUsesBackslashesAndRoundTrips) {
    ASSERT_TRUE(setCurrentFolder(root_.c_str()));
    const std::string inside = currentFolder();
    EXPECT_EQ(inside.find('/'), std::string::npos);
    EXPECT_EQ(inside.substr(inside.size() - root_.size()), root_);
    ASSERT_TRUE(setCurrentFolder(home_.c_str()));
    ASSERT_TRUE(setCurrentFolder(inside.c_str()));
    EXPECT_EQ(currentFolder(), inside);
    // leadingSeparatorIsRoot is expected to be true exactly when the current folder's path begins
    // with a backslash.
    EXPECT_EQ(leadingSeparatorIsRoot(), inside[0] == '\\');
}

// Each spelling must resolve to the path currentFolder gave inside root_, and the current folder
// must still be home_ afterwards.
TEST_F(PlatformFolderTest, AbsoluteFolderResolvesAsEnteringWouldWithoutEntering) {
    create("a.bin", "a");
    ASSERT_TRUE(makeFolder((root_ + "\\sub").c_str()));
    ASSERT_TRUE(setCurrentFolder(root_.c_str()));
    const std::string inside = currentFolder();
    ASSERT_TRUE(setCurrentFolder(home_.c_str()));
    // Each spelling gives the form currentFolder gives inside the folder.
    for (const std::string& spelling :
         {root_, root_ + "\\", root_ + "\\sub\\..", std::string(".\\") + root_, inside}) {
        EXPECT_EQ(absoluteFolder(spelling.c_str()), inside) << spelling;
        EXPECT_EQ(currentFolder(), home_) << spelling;
    }
    // An empty path, a file and a missing folder each give an empty string.
    for (const std::string& none : {std::string(), root_ + "\\a.bin", root_ + "\\missing"})
        EXPECT_EQ(absoluteFolder(none.c_str()), "") << none;
}

TEST_F(PlatformFolderTest, FilesAreExclusiveAndSized) {
    create("a.bin", "hello");
    const std::string path = root_ + "\\a.bin";
    File first;
    ASSERT_TRUE(first.open(path.c_str(), OpenMode::Read, true));
    File second;
    // While first holds the file, a second open of it is refused.
    EXPECT_FALSE(second.open(path.c_str(), OpenMode::Read, false));
    std::uint64_t size = 0;
    ASSERT_TRUE(first.size(size));
    EXPECT_EQ(size, 5u);
    char bytes[8] = {};
    ASSERT_TRUE(first.seek(1));
    EXPECT_TRUE(first.read(bytes, 4));
    EXPECT_EQ(std::string(bytes), "ello");
    // seek(1) followed by read(4) reaches the end of the 5-byte file, so reading one more byte
    // fails.
    EXPECT_FALSE(first.read(bytes, 1));  // end of file first
    first.close();
    EXPECT_TRUE(second.open(path.c_str(), OpenMode::WriteExisting, false));
    ASSERT_TRUE(second.seek(2));
    // setEnd at position 2 cuts the file to its first 2 bytes.
    ASSERT_TRUE(second.setEnd());
    ASSERT_TRUE(second.size(size));
    EXPECT_EQ(size, 2u);
    EXPECT_TRUE(isFile(path.c_str()));
    EXPECT_FALSE(isFile(root_.c_str()));
    EXPECT_FALSE(File().open((root_ + "\\none.bin").c_str(), OpenMode::Read, false));
    EXPECT_FALSE(File().open(root_.c_str(), OpenMode::Read, false));  // a folder is no file
}

TEST_F(PlatformFolderTest, SameFileComparesIdentityNotSpelling) {
    create("a.bin", "a");
    create("b.bin", "a");  // same bytes, another file
    ASSERT_TRUE(makeFolder((root_ + "\\sub").c_str()));
    const std::string path = root_ + "\\a.bin";
    File held;  // an exclusive hold does not hide the file's identity
    ASSERT_TRUE(held.open(path.c_str(), OpenMode::Read, false));
    // Four spellings of the same path, including one through "sub\\.." and one absolute through
    // home_, all name the held file.
    for (const std::string& other :
         {path, root_ + "\\sub\\..\\a.bin", ".\\" + path, home_ + "\\" + path}) {
        EXPECT_TRUE(sameFile(path.c_str(), other.c_str())) << other;
    }
    EXPECT_FALSE(sameFile(path.c_str(), (root_ + "\\b.bin").c_str()));
    EXPECT_FALSE(sameFile(path.c_str(), (root_ + "\\none.bin").c_str()));
    // A missing file is not the same as itself; sameFile needs an existing file on both sides.
    EXPECT_FALSE(sameFile((root_ + "\\none.bin").c_str(), (root_ + "\\none.bin").c_str()));
}

TEST(PlatformPathTest, DisplayPathUsesTheSystemsSeparator) {
    // POSIX writes "/" where the library writes "\"; Win32 writes the library's form.
    const std::string shown = leadingSeparatorIsRoot() ? "out/sub/a.bin" : "out\\sub\\a.bin";
    EXPECT_EQ(displayPath("out\\sub\\a.bin"), shown);
    // A forward slash is left as it is on Win32 and becomes the POSIX form elsewhere.
    EXPECT_EQ(displayPath("out/sub/a.bin"), leadingSeparatorIsRoot() ? shown : "out/sub/a.bin");
}

TEST_F(PlatformFolderTest, ReplaceFileRenamesOverTheTargetInOneStep) {
    create("a.bin", "new");
    create("b.bin", "earlier");
    ASSERT_TRUE(makeFolder((root_ + "\\sub").c_str()));
    const std::string a = root_ + "\\a.bin";
    const std::string b = root_ + "\\b.bin";
    const std::string inFolder = root_ + "\\sub\\x.bin";
    // The file moves into sub under a new name, and its old name is gone afterwards.
    ASSERT_TRUE(replaceFile(a.c_str(), inFolder.c_str()));  // into another folder
    EXPECT_FALSE(isFile(a.c_str()));
    ASSERT_TRUE(replaceFile(inFolder.c_str(), b.c_str()));  // over an existing file
    File file;
    ASSERT_TRUE(file.open(b.c_str(), OpenMode::Read, false));
    std::uint64_t size = 0;
    ASSERT_TRUE(file.size(size));
    // 3 bytes is the length of "new", not of "earlier", so the content of b.bin was replaced.
    EXPECT_EQ(size, 3u);
    file.close();
    EXPECT_FALSE(isFile(inFolder.c_str()));
    // With a.bin already gone the call fails, and b.bin stays in place.
    EXPECT_FALSE(replaceFile(a.c_str(), b.c_str()));  // missing source
    EXPECT_TRUE(isFile(b.c_str()));
}

}  // namespace
}  // namespace Ostrak::Platform
