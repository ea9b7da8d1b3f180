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

inline bool sameSplit(const CptState& a, const CptState& b) { return a.partCount == b.partCount; }
inline bool sameSplit(const DrpState& a, const DrpState& b) {
    return a.partCount == b.partCount && a.fileHeader == b.fileHeader &&
           a.partHeaders == b.partHeaders;
}

// Removes the container and the numbered parts of its part folder.
inline void removeContainer(const std::string& container, int partCount) {
    const std::string parts = container + "_";
    for (int i = 0; i <= kMaxParts && i < partCount + 1; ++i) {
        Platform::removeFile(numberedPath(parts, i).c_str());
    }
    Platform::removeFolder(parts.c_str());
    Platform::removeFile(container.c_str());
}

// One fuzz input as a container of that kind ("cpt", "drp"): the split must refuse it
// or split it cleanly, a container it splits must rebuild, and the rebuilt one must
// split again into the same parts (padded to 4 bytes) and, for drp, the same headers.
// Aborts when one of these fails; removes what the run wrote.
template <typename State>
void checkRoundTrip(const char* kind, const std::uint8_t* data, std::size_t size,
                    Result (*split)(State&, const std::string&, const std::string&),
                    Result (*rebuild)(State&, const std::string&, const std::string&)) {
    const std::string folder = workFolder(kind);
    const std::string name = std::string("box.") + kind;
    const std::string container = folder + "\\" + name;
    writeContainer(container, data, size);
    State state;
    int partCount = 0;
    if (split(state, folder, name) == Success) {
        State first = state;
        partCount = first.partCount;
        std::vector<std::vector<std::uint8_t>> parts;
        for (int i = 0; i < partCount; ++i) {
            parts.push_back(readPart(container, i));
            parts.back().resize((parts.back().size() + 3) / 4 * 4, 0x77);
        }
        if (rebuild(state, folder, name) != Success) std::abort();
        State again;
        if (split(again, folder, name) != Success || !sameSplit(first, again)) std::abort();
        for (int i = 0; i < partCount; ++i) {
            if (readPart(container, i) != parts[i]) std::abort();
        }
    }
    removeContainer(container, partCount);
}

}  // namespace Ostrak::Ravelin::Fuzzing
