// What the cpt and drp fuzz targets share: a work folder of their own, the container
// written from the fuzz input, and the clean-up of the parts a split leaves.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "native/ravelin/containers.h"
#include "native/ravelin/workfolder.h"
#include "platform/file.h"
#include "platform/folder.h"

namespace Ostrak::Ravelin::Fuzzing {

// A folder of its own under the system's temporary folder, removed at exit. Kept
// alive on purpose, so that the exit handler can still use it.
inline const std::string& workFolder(const char* kind) {
    static const std::string* folder = [kind] {
        std::random_device random;
        auto path = std::filesystem::temp_directory_path() /
                    ("ravelin-" + std::string(kind) + "-fuzz-" + std::to_string(random()));
        Platform::makeFolder(path.string().c_str());
        std::atexit([] { Platform::removeFolder(folder->c_str()); });
        return new std::string(path.string());
    }();
    return *folder;
}

// Writes the input as the container file; aborts when the file system refuses it.
inline void writeContainer(const std::string& container, const std::uint8_t* data,
                           std::size_t size) {
    Platform::File file;
    if (!file.open(container.c_str(), Platform::OpenMode::Truncate, false)) std::abort();
    if (size > 0 && !file.write(data, size)) std::abort();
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

}  // namespace Ostrak::Ravelin::Fuzzing
