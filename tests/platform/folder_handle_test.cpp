// SPDX-License-Identifier: MIT
#include "platform/folder_handle.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/file.h"
#include "platform/folder.h"

namespace Ostrak::Platform {
namespace {

// Each test gets its own folder, named after the test, under the current folder; folder_ is a
// handle open on it for the whole test.
class FolderHandleTest : public testing::Test {
protected:
    void SetUp() override {
        root_ = std::string("platform_scratch_handle_") +
                testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_TRUE(makeFolder(root_.c_str()));
        ASSERT_TRUE(folder_.open(root_.c_str()));
        // makeFolder also succeeds when the folder is already there, so leftovers from an earlier
        // run are cleared before the test starts.
        clean();
    }
    void TearDown() override {
        clean();
        folder_.close();
        static_cast<void>(removeFolder(root_.c_str()));
    }
    // Removes each entry of root_ through the handle and ignores any failure, so a folder that
    // still has entries stays in place.
    void clean() {
        FolderListing listing;
        FolderEntry entry;
        if (!listing.start(root_.c_str())) return;
        while (listing.next(entry)) {
            if (entry.isFolder)
                static_cast<void>(folder_.removeFolder(entry.name));
            else
                static_cast<void>(folder_.removeFile(entry.name));
        }
    }
    void create(const std::string& name, const std::string& bytes) {
        File file;
        ASSERT_TRUE(folder_.openFile(file, name, OpenMode::Truncate, false)) << name;
        ASSERT_TRUE(file.write(bytes.data(), bytes.size()));
    }
    // The two markers "(none)" and "(unread)" stand in for the content, so a failed EXPECT_EQ
    // shows whether opening or reading went wrong.
    std::string content(const std::string& name) {
        File file;
        std::uint64_t size = 0;
        if (!folder_.openFile(file, name, OpenMode::Read, false) || !file.size(size))
            return "(none)";
        std::string bytes(size, '\0');
        return file.read(bytes.data(), bytes.size()) ? bytes : "(unread)";
    }

    std::string root_;
    FolderHandle folder_;
};

TEST_F(FolderHandleTest, NewFilesNeverOpenAnExistingOne) {
    create("a", "old");
    File file;
    EXPECT_FALSE(folder_.createFile(file, "a"));
    std::string temporary;
    ASSERT_TRUE(folder_.createTemporary(file, temporary));
    // rfind with start 0 finds only a match at position 0, so this checks that the name starts
    // with "~ravelin-".
    EXPECT_EQ(0u, temporary.rfind("~ravelin-", 0)) << temporary;
    EXPECT_FALSE(folder_.isFree(temporary));
    ASSERT_TRUE(file.write("new", 3));
    file.close();
    // The new file takes the name in one step; the old content is gone from it.
    ASSERT_TRUE(folder_.moveFile(temporary, folder_, "a"));
    EXPECT_EQ("new", content("a"));
    EXPECT_TRUE(folder_.isFree(temporary));
}

TEST_F(FolderHandleTest, AnOpenFileIsRemovedOnlyWhileItHasItsName) {
    create("a", "first");
    create("b", "second");
    File first;
    ASSERT_TRUE(folder_.openFile(first, "a", OpenMode::Read, false));
    // On Win32 no file can take the name of one held open; elsewhere it can, and
    // the file that did is left alone.
    if (folder_.moveFile("b", folder_, "a")) {
        // After the move, "a" names the file that was "b", not the one first holds, so the removal
        // is refused and first is reopened on the new "a" for the removal below.
        EXPECT_FALSE(folder_.removeOpenFile("a", first));
        EXPECT_EQ("second", content("a"));
        ASSERT_TRUE(folder_.openFile(first, "a", OpenMode::Read, false));
    }
    EXPECT_TRUE(folder_.removeOpenFile("a", first));
    EXPECT_TRUE(folder_.isFree("a"));
}

TEST_F(FolderHandleTest, NamesAreSingleComponents) {
    ASSERT_TRUE(folder_.makeFolder("sub"));
    // Making a folder that already exists counts as success.
    EXPECT_TRUE(folder_.makeFolder("sub"));
    FolderHandle sub;
    ASSERT_TRUE(sub.openChild(folder_, "sub"));
    File file;
    ASSERT_TRUE(sub.createFile(file, "x"));
    file.close();
    for (const char* name : {"", ".", "..", "sub/x"}) {
        EXPECT_FALSE(folder_.openFile(file, name, OpenMode::Read, false)) << name;
        EXPECT_FALSE(sub.openChild(folder_, name)) << name;
    }
    EXPECT_FALSE(sub.openChild(folder_, "missing"));
    EXPECT_FALSE(folder_.removeFolder("sub"));  // not empty
    FolderHandle again;
    ASSERT_TRUE(again.openChild(folder_, "sub"));
    EXPECT_TRUE(again.removeFile("x"));
    again.close();
    // 255 bytes is the longest name accepted here; 256 is refused.
    EXPECT_TRUE(folder_.nameFits(std::string(255, 'n')));
    EXPECT_FALSE(folder_.nameFits(std::string(256, 'n')));
}

}  // namespace
}  // namespace Ostrak::Platform
