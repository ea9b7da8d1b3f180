// SPDX-License-Identifier: MIT
// A folder of the running process's own for code that runs outside a GoogleTest
// fixture, such as the fuzz targets and their replays:
// "<current folder>/<name>-<process id>", made on first use and removed with all it
// holds when the process exits. The tests' fixtures use scratch.h instead.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/folder.h"

namespace Ostrak::Testing {

// The same folder for every call of the process; only the first call's name counts.
inline const std::string& processFolder(const std::string& name) {
    // Kept alive on purpose, so that the exit handler can still use it.
    static const std::string* folder = [&name] {
        const std::filesystem::path path =
            std::filesystem::current_path() / (name + "-" + std::to_string(Platform::processId()));
        std::error_code error;
        std::filesystem::remove_all(path, error);
        std::filesystem::create_directories(path, error);
        if (error) std::abort();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(*folder, ignored);
        });
        return new std::string(path.string());
    }();
    return *folder;
}

}  // namespace Ostrak::Testing
