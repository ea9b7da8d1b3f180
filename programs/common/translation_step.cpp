// SPDX-License-Identifier: MIT
#include "programs/common/translation_step.h"

#include "core/progress_line.h"
#include "core/string.h"
#include "patching/apply_patch.h"
#include "programs/common/run_end.h"

namespace Ostrak {

namespace {
// The resource is XDELTA_PATCH; resource names compare without regard to case.
constexpr const char* patchResource = "Xdelta_patch";
}  // namespace

bool applyTranslationPatch(StagedOutputs& outputs, const char* stepText, std::uint32_t targetSize,
                           const char* failureText) {
    printStepHeader(stepText);
    // This update text is the carriage return, the step text and "(", and it is handed to
    // applyVcdiffPatch so that its updates rewrite the header line just printed.
    String update("\r");
    update.append(stepText).appendChar('(');
    const std::int32_t result = applyVcdiffPatch(true, 0, 100, targetSize, patchResource,
                                                 sourceTemp, targetTemp, update.c_str());
    if (result != 0) {
        removeTemporaryFiles();
        return fail(outputs, failureText);
    }
    // On success only the source temporary is removed; the target temporary, holding the patched
    // data, is left for the caller.
    removeSourceTemp();
    return true;
}

}  // namespace Ostrak
