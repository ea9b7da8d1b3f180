// SPDX-License-Identifier: MIT
// Running the tools that judge the library's images (bchunk, iso-read, cd-info,
// genisoimage, xorriso, vcdimager) from the oracle tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/scratch.h"

namespace Ostrak::Testing {

inline bool haveTool(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs command through the shell and returns what it printed, both streams (kept in
// the running test's own folder).
inline std::string run(const std::string& command) {
    const std::string log = scratchFolder("oracle-log") + "/out.txt";
    std::system((command + " >" + log + " 2>&1").c_str());
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace Ostrak::Testing
