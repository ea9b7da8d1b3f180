// SPDX-License-Identifier: MIT
// The folder of one test's own, for everything it writes. CTest runs each test in a
// process of its own, several at a time and in any order, so no two tests may share
// a file: the folder is named after the test's full name and the process, made fresh
// in SetUp and removed with all it holds in TearDown. It lies in "scratch" under the
// folder the test starts in, which CTest makes the build folder of the test's part.
// Needs the platform layer and GoogleTest only, so that every test can use it.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/folder.h"

namespace Ostrak::Testing {

// "<suite>.<test>-<process id>" for the running test, parameterised ones included
// ("Copy/PlatformCopyTest.Ranges/ForcedLoop"), with every character that is not a
// letter, a digit, '.', '-' or '_' made '_'.
inline std::string scratchName() {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info == nullptr ? std::string("no-test")
                                       : std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) == 0 && c != '.' && c != '-' && c != '_') c = '_';
    }
    return name + "-" + std::to_string(Platform::processId());
}

// The folder of the running ScratchTest; empty outside one.
inline std::string& runningScratch() {
    static std::string folder;
    return folder;
}

// A fixture whose test has a fresh, empty folder of its own (scratch()); the current
// folder stays where it is.
class ScratchTest : public testing::Test {
protected:
    ScratchTest()
        : scratch_((std::filesystem::current_path() / "scratch" / scratchName()).string()) {}

    void SetUp() override {
        std::error_code error;
        // What a process of the same id may have left before it was killed.
        std::filesystem::remove_all(scratch_, error);
        ASSERT_TRUE(std::filesystem::create_directories(scratch_, error))
            << scratch_ << ": " << error.message();
        runningScratch() = scratch_;
    }
    // A fixture that keeps files open closes them before this runs: Windows removes
    // no open file.
    void TearDown() override {
        runningScratch().clear();
        std::error_code error;
        std::filesystem::remove_all(scratch_, error);
        EXPECT_FALSE(error) << "cannot remove " << scratch_ << ": " << error.message();
    }

    // The absolute path of the folder as the system spells it ("/" separators on
    // POSIX, "\" on Windows); the platform layer and the library take it as it is.
    const std::string& scratch() const { return scratch_; }

private:
    std::string scratch_;
};

// A fresh, empty folder name inside the running test's own folder, which removes it
// with the rest; "" and a failure outside a ScratchTest.
inline std::string scratchFolder(const std::string& name) {
    if (runningScratch().empty()) {
        ADD_FAILURE() << "scratchFolder(\"" << name << "\") outside a ScratchTest";
        return "";
    }
    const std::filesystem::path folder = std::filesystem::path(runningScratch()) / name;
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    std::filesystem::create_directories(folder, error);
    EXPECT_FALSE(error) << folder.string() << ": " << error.message();
    return folder.string();
}

}  // namespace Ostrak::Testing
