// The cpt split on arbitrary containers: it must refuse or split cleanly, and every
// container it splits must rebuild into one that splits again into as many parts.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "native/ravelin/containers.h"
#include "native/ravelin/workfolder.h"
#include "platform/file.h"
#include "platform/folder.h"

namespace {

using namespace Ostrak::Ravelin;

// A folder of its own under the system's temporary folder, removed at exit. Kept
// alive on purpose, so that the exit handler can still use it.
const std::string& workFolder() {
    static const std::string* folder = [] {
        std::random_device random;
        auto path = std::filesystem::temp_directory_path() /
                    ("ravelin-cpt-fuzz-" + std::to_string(random()));
        Ostrak::Platform::makeFolder(path.string().c_str());
        std::atexit([] { Ostrak::Platform::removeFolder(workFolder().c_str()); });
        return new std::string(path.string());
    }();
    return *folder;
}

void removeParts(const std::string& parts, int count) {
    for (int i = 0; i <= kMaxParts && i < count + 1; ++i) {
        Ostrak::Platform::removeFile(numberedPath(parts, i).c_str());
    }
    Ostrak::Platform::removeFolder(parts.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string folder = workFolder();
    const std::string container = folder + "\\box.cpt";
    {
        Ostrak::Platform::File file;
        if (!file.open(container.c_str(), Ostrak::Platform::OpenMode::Truncate, false))
            std::abort();
        if (size > 0 && !file.write(data, size)) std::abort();
    }
    CptState state;
    Result split = cptSplit(state, folder, "box.cpt");
    if (split == Success) {
        if (cptRebuild(state, folder, "box.cpt") != Success) std::abort();
        CptState again;
        if (cptSplit(again, folder, "box.cpt") != Success || again.partCount != state.partCount)
            std::abort();
    }
    removeParts(container + "_", state.partCount);
    Ostrak::Platform::removeFile(container.c_str());
    return 0;
}
