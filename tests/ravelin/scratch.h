// SPDX-License-Identifier: MIT
// Each test's own folder (tests/support/scratch.h) and small file helpers
// (tests/support/files.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/folder.h"
#include "tests/support/files.h"
#include "tests/support/scratch.h"

namespace Ostrak::Ravelin::Testing {

using Bytes = std::vector<std::uint8_t>;

using Ostrak::Testing::readFile;
using Ostrak::Testing::writeFile;

inline bool exists(const std::string& path) {
    Platform::File file;
    return file.open(path.c_str(), Platform::OpenMode::Read, false) ||
           Platform::isFolder(path.c_str());
}

inline void appendWords(Bytes& bytes, std::initializer_list<std::uint32_t> words) {
    for (std::uint32_t w : words) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
    }
}

// Each test's own folder: fixtures derive from ScratchTest; scratchFolder(name) makes
// a fresh folder inside the running test's.
using Ostrak::Testing::scratchFolder;
using Ostrak::Testing::ScratchTest;

}  // namespace Ostrak::Ravelin::Testing
