// SPDX-License-Identifier: MIT
// A scratch folder per test, under the test's current folder, and small file helpers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/folder.h"

namespace Ostrak::Ravelin::Testing {

using Bytes = std::vector<std::uint8_t>;

inline bool writeFile(const std::string& path, const Bytes& bytes) {
    Platform::File file;
    return file.open(path.c_str(), Platform::OpenMode::Truncate, false) &&
           (bytes.empty() || file.write(bytes.data(), bytes.size()));
}

inline Bytes readFile(const std::string& path) {
    Platform::File file;
    std::uint64_t size = 0;
    Bytes bytes;
    if (!file.open(path.c_str(), Platform::OpenMode::Read, false) || !file.size(size)) return bytes;
    bytes.resize(size);
    if (size > 0 && !file.read(bytes.data(), bytes.size())) bytes.clear();
    return bytes;
}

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

// Removes the files and folders under path (one level of sub-folders is enough here).
inline void removeTree(const std::string& path) {
    Platform::FolderListing listing;
    if (!listing.start(path.c_str())) return;
    Platform::FolderEntry entry;
    std::vector<Platform::FolderEntry> entries;
    while (listing.next(entry)) {
        if (entry.name != "." && entry.name != "..") entries.push_back(entry);
    }
    listing.close();
    for (const auto& e : entries) {
        std::string child = path + "\\" + e.name;
        if (e.isFolder)
            removeTree(child);
        else
            Platform::removeFile(child.c_str());
    }
    Platform::removeFolder(path.c_str());
}

// The folder "ravelin_scratch\<name>", emptied.
inline std::string scratchFolder(const std::string& name) {
    Platform::makeFolder("ravelin_scratch");
    std::string path = "ravelin_scratch\\" + name;
    removeTree(path);
    Platform::makeFolder(path.c_str());
    return path;
}

}  // namespace Ostrak::Ravelin::Testing
