// SPDX-License-Identifier: MIT
// vorna_fr_patch: puts the French translation on the two US discs of Vorna found in
// the current folder and writes the translated images into the folder "Patched".
// The input images are only read. Exit status 0 after success, 1 after a failure.
#include "core/console.h"
#include "programs/common/info_options.h"
#include "programs/common/run_guard.h"
#include "programs/common/translation_step.h"
#include "programs/vorna_fr_patch/messages.h"
#include "programs/vorna_fr_patch/patch_run.h"
#include "programs/vorna_fr_patch/patched_files.h"

using namespace Ostrak;
using namespace Ostrak::VornaFr;

namespace {

void printBanner() {
    Print(Text::bannerStart);
    Print(Text::version);
    Print(Text::bannerEnd);
}

void printSuccess() {
    Print(Text::success);
    waitForEnter();
}

}  // namespace

int main(int argc, char** argv) {
    setMessageMode(MessageMode::FrenchOnly);
    if (const InfoOption option = infoOption(argc, argv); option != InfoOption::None) {
        return answerInfoOption(option, {"vorna_fr_patch", Text::version, Text::help});
    }
    PatchRun run;
    // Another run in this folder: its files are left alone.
    const bool alone = lockRunFolder(true);
    if (alone) removeTemporaryFiles();
    printBanner();
    if (!alone) {
        fail(run.outputs, Text::runBusy);
        return 1;
    }

    if (!checkOutputSpace(run)) return 1;
    if (!findDiscs(run) || !findSeparateTrack2(run) || !claimOutputs(run)) return 1;
    if (!verifyChecksums(run)) return 1;   // step 1
    if (!extractGameFiles(run)) return 1;  // step 2: "~in.tmp"
    // Step 3: "~out.tmp".
    if (!applyTranslationPatch(run.outputs, Text::step3, patchedTotal, Text::patchFailed)) return 1;
    if (!rebuildDiscs(run)) return 1;  // step 4: Patched\*.bin, *.cue

    printSuccess();
    return 0;
}
