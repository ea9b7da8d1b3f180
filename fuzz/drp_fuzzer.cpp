// SPDX-License-Identifier: MIT
// The drp split on arbitrary containers: it must refuse or split cleanly, and every
// container it splits must rebuild into one that splits again into the same parts.
#include <cstdint>

#include "container_fuzz.h"

using namespace Ostrak::Ravelin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Fuzzing::checkRoundTrip("drp", data, size, drpSplit, drpRebuild);
    return 0;
}
