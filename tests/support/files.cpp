// SPDX-License-Identifier: MIT
#include "tests/support/files.h"

#include "platform/file.h"
#include "platform/folder.h"

namespace Ostrak::Testing {

bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // The folders on the way, those that are missing (either separator).
    for (std::size_t at = path.find_first_of("/\\", 1); at != std::string::npos;
         at = path.find_first_of("/\\", at + 1)) {
        const std::string folder = path.substr(0, at);
        if (!Platform::isFolder(folder.c_str()))
            static_cast<void>(Platform::makeFolder(folder.c_str()));  // the open tells
    }
    Platform::File file;
    // An empty vector skips the write, leaving the truncated file empty.
    return file.open(path.c_str(), Platform::OpenMode::Truncate, false) &&
           (bytes.empty() || file.write(bytes.data(), bytes.size()));
}

bool writeText(const std::string& path, const std::string& text) {
    return writeFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::vector<std::uint8_t> readFile(const std::string& path) {
    Platform::File file;
    std::uint64_t size = 0;
    std::vector<std::uint8_t> bytes;
    // The size is read before reading the data so the buffer can hold the whole file. A failed
    // read clears it, so callers see empty for every failure and cannot tell that apart from an
    // empty file.
    if (!file.open(path.c_str(), Platform::OpenMode::Read, false) || !file.size(size)) return bytes;
    bytes.resize(static_cast<std::size_t>(size));
    if (size > 0 && !file.read(bytes.data(), bytes.size())) bytes.clear();
    return bytes;
}

}  // namespace Ostrak::Testing
