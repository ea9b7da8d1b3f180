// SPDX-License-Identifier: MIT
// The state one run of vorna_fr_patch carries from the disc search to the last
// step, and the steps themselves in the order main runs them. Each step prints its
// own lines; on a failure it removes the temporary files its failure calls for,
// prints the failure's message, waits for Enter and returns false.
#pragma once

#include <cstdint>

#include "core/dir.h"
#include "core/file.h"
#include "discimage/sector.h"
#include "programs/common/run_end.h"
#include "programs/common/staged_outputs.h"
#include "programs/vorna_discs/vorna_discs.h"
#include "programs/vorna_fr_patch/messages.h"

namespace Ostrak::VornaFr {

// The texts of a failure to read or write a named file.
inline constexpr FileFailureTexts fileFailure = {Text::unreadable,  Text::unwritable,
                                                 Text::pathEnd,     Text::spaceBefore,
                                                 Text::spaceMiddle, Text::spaceAfter};

// Data track lengths of the US images (246,472 and 294,664 raw sectors): the
// smallest file the search takes for each disc and the bytes its checksum covers.
inline constexpr std::uint64_t usDataTrackSize[2] = {579702144, 693049728};
static_assert(usDataTrackSize[0] == 246472 * RawSector::size &&
              usDataTrackSize[1] == 294664 * RawSector::size);

// Each disc's output is Patched\Vorna_fr_cd<d>.bin; its dataEnd is the US data
// track's length until step 4.
struct PatchRun {
    PatchRun();
    VornaDisc& disc(int number) { return discs[number - 1]; }

    // The one work file: each file access of the driver goes through it in turn.
    // Its buffer starts at the size of the audio block, the piece length of the
    // checksum reads.
    FileBin work;
    VornaDiscs discs;
    Track2Source track2;
    StagedOutputs outputs;  // both images and their CUE sheets
};

// Part of the search and step 1 (disc_search.cpp, checksums.cpp).
bool findDiscs(PatchRun& run);
bool findSeparateTrack2(PatchRun& run);
bool verifyChecksums(PatchRun& run);
// Refuses, before anything is read, a run whose outputs would not fit
// (rebuild_discs.cpp).
bool checkOutputSpace(PatchRun& run);
// Names the outputs and refuses, before anything is written, a run whose outputs
// include one of its inputs (rebuild_discs.cpp).
bool claimOutputs(PatchRun& run);

// Steps 2 and 4 (extraction.cpp, rebuild_discs.cpp); step 3 is the common
// translation step.
bool extractGameFiles(PatchRun& run);
bool rebuildDiscs(PatchRun& run);

}  // namespace Ostrak::VornaFr
