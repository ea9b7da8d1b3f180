// What the cpt and drp fuzz targets share: a work folder of their own, the container
// written from the fuzz input, the split-rebuild-split round trip, and the clean-up
// of the parts a split leaves.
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

// One fuzz input as a container of that kind ("cpt", "drp"): the split must refuse it
// or split it cleanly, a container it splits must rebuild, and the rebuilt one must
// split again into as many parts whenever splitsAgain(state) says it is meant to.
// Aborts when one of these fails; removes what the run wrote.
template <typename State, typename SplitsAgain>
void checkRoundTrip(const char* kind, const std::uint8_t* data, std::size_t size,
                    Result (*split)(State&, const std::string&, const std::string&),
                    Result (*rebuild)(const State&, const std::string&, const std::string&),
                    SplitsAgain splitsAgain) {
    const std::string folder = workFolder(kind);
    const std::string name = std::string("box.") + kind;
    const std::string container = folder + "\\" + name;
    writeContainer(container, data, size);
    State state;
    if (split(state, folder, name) == Success) {
        if (rebuild(state, folder, name) != Success) std::abort();
        State again;
        if (splitsAgain(state) &&
            (split(again, folder, name) != Success || again.partCount != state.partCount)) {
            std::abort();
        }
    }
    removeContainer(container, state.partCount);
}

}  // namespace Ostrak::Ravelin::Fuzzing
