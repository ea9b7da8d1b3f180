// The drp split on arbitrary containers: it must refuse or split cleanly, and every
// container it splits must rebuild; the rebuilt container splits again into as many
// parts when its first part header begins with the zero word that ends the list.
#include <cstdint>

#include "container_fuzz.h"

using namespace Ostrak::Ravelin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Fuzzing::checkRoundTrip("drp", data, size, drpSplit, drpRebuild, [](const DrpState& state) {
        return state.partCount > 0 && state.partHeaders[0][0] == 0 &&
               state.partHeaders[0][1] == 0 && state.partHeaders[0][2] == 0 &&
               state.partHeaders[0][3] == 0;
    });
    return 0;
}
