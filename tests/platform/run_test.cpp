// SPDX-License-Identifier: MIT
#include "platform/run.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/file.h"
#include "platform/folder.h"

namespace Ostrak::Platform {
namespace {

// A lock file of the test's own, in the current folder: CTest may run the cases
// side by side.
std::string lockPath() {
    return std::string("platform_lock_") +
           testing::UnitTest::GetInstance()->current_test_info()->name() + ".tmp";
}

// A second hold, even from the same process, is refused while the first lasts; the
// release removes the file and lets the next taker in.
TEST(PlatformRunLockTest, OneHolderAtATime) {
    const std::string path = lockPath();
    RunLock first;
    ASSERT_EQ(first.take(path.c_str()), RunLock::Outcome::Held);
    EXPECT_TRUE(isFile(path.c_str()));
    {
        RunLock second;
        EXPECT_EQ(second.take(path.c_str()), RunLock::Outcome::Busy);
    }
    EXPECT_TRUE(isFile(path.c_str()));  // the refused taker removed nothing
    first.release();
    EXPECT_FALSE(isFile(path.c_str()));
    RunLock third;
    EXPECT_EQ(third.take(path.c_str()), RunLock::Outcome::Held);
}

TEST(PlatformRunLockTest, MissingFolderIsUnavailable) {
    RunLock lock;
    EXPECT_EQ(lock.take("platform_no_such_folder\\lock.tmp"), RunLock::Outcome::Unavailable);
}

TEST(PlatformRunTest, FreeSpaceOfTheCurrentFolder) {
    std::uint64_t bytes = 0;
    EXPECT_TRUE(freeSpace(currentFolder().c_str(), bytes));
    EXPECT_GT(bytes, 0u);
    EXPECT_FALSE(freeSpace("platform_no_such_folder", bytes));
}

}  // namespace
}  // namespace Ostrak::Platform
