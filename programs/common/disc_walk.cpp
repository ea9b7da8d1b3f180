// SPDX-License-Identifier: MIT
#include "programs/common/disc_walk.h"

#include "core/console.h"
#include "programs/common/run_end.h"

namespace Ostrak {

bool findTwoDiscs(FileBin& walker, const char* missingText,
                  const std::function<bool(unsigned& taken)>& examine) {
    unsigned taken = 0;
    while (taken != 3) {
        if (!walker.findNext("*", kFoundAsGiven, nullptr, true)) {
            if (taken != 0) Print("\n");
            return fail(missingText);
        }
        if (!examine(taken)) return false;
    }
    return true;
}

}  // namespace Ostrak
