// SPDX-License-Identifier: MIT
// A test's own folder (scratch.h), made the current folder while the test runs.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.h"
#include "core/file.h"
#include "platform/folder.h"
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

    // Writes bytes to path (relative to the scratch folder).
    static void writeFile(const char* path, const std::vector<std::uint8_t>& bytes) {
        FileBin file(path, false, kPathFile);
        file = Buffer(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        ASSERT_NE(file.save(), 0) << path;
    }
    static void writeText(const char* path, const char* text) {
        writeFile(path, std::vector<std::uint8_t>(text, text + std::string(text).size()));
    }
    static std::vector<std::uint8_t> readFile(const char* path) {
        FileBin file(path, false, kPathFile);
        if (file.size() == 0) return {};
        EXPECT_NE(file.load(), 0) << path;
        return {file.data(), file.data() + file.bufferSize()};
    }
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
