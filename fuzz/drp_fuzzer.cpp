// The drp split on arbitrary containers: it must refuse or split cleanly, and every
// container it splits must rebuild; the rebuilt container splits again into as many
// parts when its first part header begins with the zero word that ends the list.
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
                    ("ravelin-drp-fuzz-" + std::to_string(random()));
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
    const std::string container = folder + "\\box.drp";
    {
        Ostrak::Platform::File file;
        if (!file.open(container.c_str(), Ostrak::Platform::OpenMode::Truncate, false))
            std::abort();
        if (size > 0 && !file.write(data, size)) std::abort();
    }
    DrpState state;
    Result split = drpSplit(state, folder, "box.drp");
    if (split == Success) {
        if (drpRebuild(state, folder, "box.drp") != Success) std::abort();
        bool listEnds = state.partCount > 0 && state.partHeaders[0][0] == 0 &&
                        state.partHeaders[0][1] == 0 && state.partHeaders[0][2] == 0 &&
                        state.partHeaders[0][3] == 0;
        DrpState again;
        if (listEnds &&
            (drpSplit(again, folder, "box.drp") != Success || again.partCount != state.partCount)) {
            std::abort();
        }
    }
    removeParts(container + "_", state.partCount);
    Ostrak::Platform::removeFile(container.c_str());
    return 0;
}
