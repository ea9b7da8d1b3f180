// SPDX-License-Identifier: MIT
// What the cpt and drp fuzz targets share: a work folder of their own, the container
// written from the fuzz input, the split-rebuild-split round trip, and the clean-up
// of the parts a split leaves.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "native/ravelin/containers.h"
#include "native/ravelin/workfolder.h"
#include "platform/file.h"
#include "platform/folder.h"
#include "tests/support/process_folder.h"

namespace Ostrak::Ravelin::Fuzzing {

// A folder of the process's own, removed at exit.
inline const std::string& workFolder(const char* kind) {
    return Testing::processFolder(std::string("ravelin-") + kind + "-fuzz");
}

// Writes the input as the container file; aborts when the file system refuses it.
inline void writeContainer(const std::string& container, const std::uint8_t* data,
                           std::size_t size) {
    Platform::File file;
    if (!file.open(container.c_str(), Platform::OpenMode::Truncate, false)) std::abort();
    if (size > 0 && !file.write(data, size)) std::abort();
}

inline std::vector<std::uint8_t> readPart(const std::string& container, int index) {
    Platform::File file;
    std::uint64_t size = 0;
    std::vector<std::uint8_t> bytes;
    const std::string path = numberedPath(container + "_", index);
    if (!file.open(path.c_str(), Platform::OpenMode::Read, false) || !file.size(size)) std::abort();
    bytes.resize(size);
    if (size > 0 && !file.read(bytes.data(), bytes.size())) std::abort();
    return bytes;
}

// The kind, the part count and the headers of two splits match.
inline bool sameSplit(const SplitRecord& a, const SplitRecord& b) {
    if (a.kind != b.kind || a.fileHeader != b.fileHeader || a.parts.size() != b.parts.size())
        return false;
    for (std::size_t i = 0; i < a.parts.size(); ++i) {
        if (a.parts[i].header != b.parts[i].header) return false;
    }
    return true;
}

// Removes the container, the numbered parts of its part folder and its split record.
inline void removeContainer(const std::string& container, int partCount) {
    const std::string parts = container + "_";
    for (int i = 0; i <= kMaxParts && i < partCount + 1; ++i) {
        static_cast<void>(Platform::removeFile(numberedPath(parts, i).c_str()));
    }
    static_cast<void>(Platform::removeFile((parts + "\\" + kSplitRecordName).c_str()));
    static_cast<void>(Platform::removeFolder(parts.c_str()));
    static_cast<void>(Platform::removeFile(container.c_str()));
}

// One fuzz input as a container of that kind ("cpt", "drp"): the split must refuse it
// or split it cleanly, a container it splits must rebuild, and the rebuilt one must
// split again into the same parts (padded to 4 bytes) and, for drp, the same headers.
// Aborts when one of these fails; removes what the run wrote.
inline void checkRoundTrip(const char* kind, const std::uint8_t* data, std::size_t size,
                           Result (*split)(const std::string&, const std::string&),
                           Result (*rebuild)(const std::string&, const std::string&)) {
    const std::string folder = workFolder(kind);
    const std::string name = std::string("box.") + kind;
    const std::string container = folder + "\\" + name;
    writeContainer(container, data, size);
    int partCount = 0;
    SplitRecord first;
    if (split(folder, name) == Success) {
        if (readSplitRecord(folder, name, first) != Success) std::abort();
        partCount = static_cast<int>(first.parts.size());
        std::vector<std::vector<std::uint8_t>> parts;
        for (int i = 0; i < partCount; ++i) {
            parts.push_back(readPart(container, i));
            parts.back().resize((parts.back().size() + 3) / 4 * 4, 0x77);
        }
        if (rebuild(folder, name) != Success) std::abort();
        SplitRecord again;
        if (split(folder, name) != Success || readSplitRecord(folder, name, again) != Success ||
            !sameSplit(first, again)) {
            std::abort();
        }
        for (int i = 0; i < partCount; ++i) {
            if (readPart(container, i) != parts[i]) std::abort();
        }
    }
    removeContainer(container, partCount);
}

}  // namespace Ostrak::Ravelin::Fuzzing
