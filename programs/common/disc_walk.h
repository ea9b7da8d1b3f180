// SPDX-License-Identifier: MIT
// The search for a game's two disc images among the files of the current folder.
#pragma once

#include <functional>

#include "core/file.h"

namespace Ostrak {

class StagedOutputs;

// Points walker at the next file of folder (null: the current folder; bare names, no
// sub-folders); false when none is left. The run's lock file is passed over: it is
// never a disc, and the run itself holds it closed to every reader.
bool nextCandidate(FileBin& walker, const char* folder);

// Walks the files of the current folder (bare names, no sub-folders) with walker
// until both discs are taken: examine(taken) looks at walker's current file, sets
// bit d - 1 of taken when it takes disc d, and returns false after a failure it has
// reported. When the walk ends first, prints an empty line if a disc was taken and
// fails with missingText (fail, run_end.h: outputs are the run's). True once both
// discs are taken.
bool findTwoDiscs(StagedOutputs& outputs, FileBin& walker, const char* missingText,
                  const std::function<bool(unsigned& taken)>& examine);

}  // namespace Ostrak
