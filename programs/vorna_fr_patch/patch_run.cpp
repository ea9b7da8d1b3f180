// SPDX-License-Identifier: MIT
#include "programs/vorna_fr_patch/patch_run.h"

namespace Ostrak::VornaFr {

PatchRun::PatchRun() {
    work.reserve(audioBlockSize);
    // Set before the search, because scanBehindDataTrack looks for track 2 behind disc 1's
    // dataEnd.
    discs[0].dataEnd = usDataTrackSize[0];
    discs[1].dataEnd = usDataTrackSize[1];
}

}  // namespace Ostrak::VornaFr
