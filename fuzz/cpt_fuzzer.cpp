// The cpt split on arbitrary containers: it must refuse or split cleanly, and every
// container it splits must rebuild into one that splits again into as many parts.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "container_fuzz.h"

using namespace Ostrak::Ravelin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string folder = Fuzzing::workFolder("cpt");
    const std::string container = folder + "\\box.cpt";
    Fuzzing::writeContainer(container, data, size);
    CptState state;
    Result split = cptSplit(state, folder, "box.cpt");
    if (split == Success) {
        if (cptRebuild(state, folder, "box.cpt") != Success) std::abort();
        CptState again;
        if (cptSplit(again, folder, "box.cpt") != Success || again.partCount != state.partCount)
            std::abort();
    }
    Fuzzing::removeContainer(container, state.partCount);
    return 0;
}
