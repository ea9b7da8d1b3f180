// SPDX-License-Identifier: MIT
// A fresh folder per test, made the current folder while the test runs.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.h"
#include "core/file.h"
#include "platform/folder.h"

namespace Ostrak::Testing {

class ScratchFolderTest : public testing::Test {
protected:
    void SetUp() override {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        name_ = std::string("scratch_") + info->test_suite_name() + "_" + info->name();
        for (char& c : name_) {
            if (c == '/') c = '_';
        }
        home_ = Platform::currentFolder();
        FileBin::deleteFolder(Dir(name_.c_str(), false, kPathFolder));
        ASSERT_TRUE(Platform::makeFolder(name_.c_str()));
        ASSERT_TRUE(Platform::setCurrentFolder(name_.c_str()));
        folder_ = Platform::currentFolder();
    }
    void TearDown() override {
        Platform::setCurrentFolder(home_.c_str());
        FileBin::deleteFolder(Dir(name_.c_str(), false, kPathFolder));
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
    std::string name_;
    std::string home_;
    std::string folder_;
};

}  // namespace Ostrak::Testing
