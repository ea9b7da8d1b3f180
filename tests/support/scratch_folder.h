// SPDX-License-Identifier: MIT
// A test's own folder (scratch.h), made the current folder while the test runs.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.h"
#include "core/file.h"
#include "platform/folder.h"
#include "tests/support/files.h"
#include "tests/support/scratch.h"

namespace Ostrak::Testing {

class ScratchFolderTest : public ScratchTest {
protected:
    void SetUp() override {
        home_ = Platform::currentFolder();
        ASSERT_FALSE(home_.empty());
        ASSERT_NO_FATAL_FAILURE(ScratchTest::SetUp());
        ASSERT_TRUE(Platform::setCurrentFolder(scratch().c_str()));
        folder_ = Platform::currentFolder();
    }
    void TearDown() override {
        EXPECT_TRUE(Platform::setCurrentFolder(home_.c_str()));
        ScratchTest::TearDown();
        errorRecord = ErrorRecord();
    }

    // The file helpers (tests/support/files.h) on paths relative to the scratch
    // folder; a file that cannot be written fails the test.
    static void writeFile(const char* path, const std::vector<std::uint8_t>& bytes) {
        ASSERT_TRUE(Testing::writeFile(path, bytes)) << path;
    }
    static void writeText(const char* path, const char* text) {
        ASSERT_TRUE(Testing::writeText(path, text)) << path;
    }
    static std::vector<std::uint8_t> readFile(const char* path) { return Testing::readFile(path); }
    static std::vector<std::uint8_t> sequence(std::size_t count) {
        std::vector<std::uint8_t> bytes(count);
        for (std::size_t i = 0; i < count; ++i)
            bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
        return bytes;
    }

    // The absolute scratch folder in the library's form.
    const std::string& folder() const { return folder_; }

private:
    std::string home_;
    std::string folder_;
};

}  // namespace Ostrak::Testing
