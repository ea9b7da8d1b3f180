// The drp split on arbitrary containers: it must refuse or split cleanly, and every
// container it splits must rebuild; the rebuilt container splits again into as many
// parts when its first part header begins with the zero word that ends the list.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "container_fuzz.h"

using namespace Ostrak::Ravelin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string folder = Fuzzing::workFolder("drp");
    const std::string container = folder + "\\box.drp";
    Fuzzing::writeContainer(container, data, size);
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
    Fuzzing::removeContainer(container, state.partCount);
    return 0;
}
