// SPDX-License-Identifier: MIT
// The translation step of the patch programs: the embedded delta (resource
// XDELTA_PATCH) turns "~in.tmp" into "~out.tmp".
#pragma once

#include <cstdint>

namespace Ostrak {

class StagedOutputs;

// Prints the step's progress line (stepText: its words up to the "(") while the
// delta writes "~out.tmp", expected to reach targetSize bytes, then removes
// "~in.tmp". On a failure removes both temporary files and fails with failureText
// (fail, run_end.h: outputs are the run's).
bool applyTranslationPatch(StagedOutputs& outputs, const char* stepText, std::uint32_t targetSize,
                           const char* failureText);

}  // namespace Ostrak
