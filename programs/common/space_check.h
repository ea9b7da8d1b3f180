// SPDX-License-Identifier: MIT
// Whether a run's outputs fit where they go, asked before the run writes them: a
// player learns at once that the disk is full, not after minutes of work. The
// earlier outputs a run replaces stay until its commit (staged_outputs.h), so they
// free nothing: what the run writes must fit beside them.
#pragma once

#include <cstdint>

#include "core/dir.h"
#include "core/string.h"

namespace Ostrak {

struct SpaceCheck {
    bool enough = true;
    std::uint64_t available = 0;  // bytes
    std::uint64_t needed = 0;     // bytes
};

// The check for the folder of the output file output (or, while that folder does not
// exist, the current folder, which will hold it) when the run writes needed bytes in
// all, largest of them in one file. Short when the volume's free space is below
// needed, or when the process may not write a file of largest bytes (a file-size
// limit: the figures are then the limit and largest). A system that cannot tell its
// free space passes the check.
SpaceCheck checkSpace(const Dir& output, std::uint64_t needed, std::uint64_t largest);

// The figures line of a refusal: before, the space available, middle, the space
// needed, after; in MiB ("Mo" / "MB"), the available rounded down, the needed up.
String spaceFigures(const SpaceCheck& check, const char* before, const char* middle,
                    const char* after);

}  // namespace Ostrak
