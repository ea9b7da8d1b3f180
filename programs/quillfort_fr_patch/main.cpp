// SPDX-License-Identifier: MIT
// quillfort_fr_patch: puts the French translation on the two US discs of Quillfort
// found in the current folder and writes the translated images into the folder
// "Patched". The input images are only read. Exit status 0 after success, 1 after a
// failure.
#include "core/console.h"
#include "programs/common/info_options.h"
#include "programs/common/run_guard.h"
#include "programs/common/translation_step.h"
#include "programs/quillfort_fr_patch/messages.h"
#include "programs/quillfort_fr_patch/patch_run.h"

using namespace Ostrak;
using namespace Ostrak::QuillfortFr;

int main(int argc, char** argv) {
    setMessageMode(MessageMode::EnglishOnly);
    if (const InfoOption option = infoOption(argc, argv); option != InfoOption::None) {
        return answerInfoOption(option, {"quillfort_fr_patch", Text::version, Text::help});
    }
    PatchRun run;
    // Another run in this folder: its files are left alone.
    const bool alone = lockRunFolder(true);
    if (alone) removeTemporaryFiles();
    Print(Text::bannerStart);
    Print(Text::version);
    Print(Text::bannerEnd);
    if (!alone) {
        fail(run.outputs, Text::runBusy);
        return 1;
    }
    if (!checkOutputSpace(run) || !findDiscs(run) || !claimOutputs(run)) return 1;
    if (!extractGameFiles(run)) return 1;
    if (!applyTranslationPatch(run.outputs, Text::step2, targetTempSize, Text::patchFailed))
        return 1;
    if (!rebuildDiscs(run)) return 1;
    Print(Text::success);
    waitForEnter();
    return 0;
}
