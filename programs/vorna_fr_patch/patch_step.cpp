// Step 3: the embedded delta turns "~in.tmp" into "~out.tmp".
#include "core/string.h"
#include "patching/apply_patch.h"
#include "programs/vorna_fr_patch/messages.h"
#include "programs/vorna_fr_patch/patch_run.h"
#include "programs/vorna_fr_patch/patched_files.h"
#include "programs/vorna_fr_patch/progress.h"

namespace Ostrak::VornaFr {

namespace {
// The resource is XDELTA_PATCH; resource names compare without regard to case.
constexpr const char* patchResource = "Xdelta_patch";
}  // namespace

bool applyTranslation(PatchRun&) {
    printStepHeader(Text::step3);
    String update("\r");
    update.append(Text::step3).appendChar('(');
    const std::int32_t result = applyVcdiffPatch(true, 0, 100, patchedTotal, patchResource,
                                                 sourceTemp, targetTemp, update.c_str());
    if (result != 0) {
        removeTemporaryFiles();
        return fail(Text::patchFailed);
    }
    removeSourceTemp();
    return true;
}

}  // namespace Ostrak::VornaFr
