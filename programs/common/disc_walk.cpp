// SPDX-License-Identifier: MIT
#include "programs/common/disc_walk.h"

#include "core/console.h"
#include "programs/common/run_end.h"
#include "programs/common/run_guard.h"

namespace Ostrak {

// Each name equal to runLockName is passed over and the search goes on.
bool nextCandidate(FileBin& walker, const char* folder) {
    while (walker.findNext("*", kFoundAsGiven, folder, true)) {
        if (walker.path().fileNamePart().text() != runLockName) return true;
    }
    return false;
}

bool findTwoDiscs(StagedOutputs& outputs, FileBin& walker, const char* missingText,
                  const std::function<bool(unsigned& taken)>& examine) {
    unsigned taken = 0;
    // taken reaches 3 only when bits 0 and 1, discs 1 and 2, are both set; examine sees every
    // candidate until then.
    while (taken != 3) {
        if (!nextCandidate(walker, nullptr)) {
            // The empty line is printed only when some disc was already taken.
            if (taken != 0) Print("\n");
            return fail(outputs, missingText);
        }
        if (!examine(taken)) return false;
    }
    return true;
}

}  // namespace Ostrak
