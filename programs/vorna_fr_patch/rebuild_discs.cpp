// SPDX-License-Identifier: MIT
// Step 4: the French files planned into both images, the audio tracks added to
// their CUE sheets, both images rebuilt into "Patched" and completed with the
// track-2 audio block.
#include <algorithm>
#include <vector>

#include "core/console.h"
#include "core/progress_line.h"
#include "core/string.h"
#include "discimage/image_io.h"
#include "programs/vorna_fr_patch/messages.h"
#include "programs/vorna_fr_patch/patch_run.h"
#include "programs/vorna_fr_patch/patched_files.h"

namespace Ostrak::VornaFr {

namespace {

bool planReplacements(PatchRun& run) {
    for (int number = 1; number <= 2; ++number) {
        FileIso& image = *run.disc(number).iso;
        for (const PatchedFile& file : patchedFiles) {
            if ((file.discMask & (1u << (number - 1))) == 0) continue;
            if (!image.replaceFile(nameOnDisc(file, number), Dir(targetTemp), file.offset,
                                   file.patchedSize)) {
                return false;
            }
        }
    }
    return true;
}

// "~out.tmp" goes once both rebuilds are over, whether they succeeded or not.
bool rebuildImages(PatchRun& run) {
    String update("\r");
    update.append(Text::step4);
    const bool built = rebuildVornaImages(run.discs, update, update);
    removeTargetTemp();
    return built || fail(run.outputs, Text::isoUnwritable);
}

bool appendAudio(PatchRun& run) {
    int failedDisc = 0;
    switch (appendAudioBlocks(run.work, run.track2, run.discs, failedDisc)) {
        case AudioWrite::Written:
            return true;
        case AudioWrite::Track2Unreadable:
            return failRead(run.outputs, fileFailure, run.track2.file);
        case AudioWrite::ImageUnwritable:
            break;
    }
    return failWrite(run.outputs, fileFailure, run.disc(failedDisc).output);
}

Dir outputPath(int number) {
    String name("Patched\\Vorna_fr_cd");
    name.append(number).append(".bin");
    return Dir(name);
}

// The outputs take their final names once both are complete.
bool commitOutputs(PatchRun& run) {
    Dir failed;
    return run.outputs.commit(failed) || failWrite(run.outputs, fileFailure, failed);
}

}  // namespace

bool checkOutputSpace(PatchRun& run) {
    // At most: both temporary files, and each image grown by no more than the patched
    // files, rounded up to a whole second, with its audio block (and a CUE sheet).
    constexpr std::uint64_t roundUp = std::uint64_t{sectorsPerSecond} * RawSector::size;
    constexpr std::uint64_t sheets = std::uint64_t{2} * 1024;
    std::uint64_t images[2];
    for (int d = 0; d < 2; ++d) {
        images[d] = usDataTrackSize[d] + patchedTotal + roundUp + audioBlockSize;
    }
    return checkOutputSpace(run.outputs, fileFailure, outputPath(1),
                            2 * std::uint64_t{patchedTotal} + images[0] + images[1] + sheets,
                            std::max(images[0], images[1]));
}

bool claimOutputs(PatchRun& run) {
    for (int number = 1; number <= 2; ++number) run.disc(number).output = outputPath(number);
    stageOutputs(run.discs, run.outputs);
    const std::vector<Dir> inputs = {run.disc(1).input, run.disc(2).input, run.track2.file};
    if (const Dir* written = run.outputs.claim(inputs))
        return failWrite(run.outputs, fileFailure, *written);
    return true;
}

bool rebuildDiscs(PatchRun& run) {
    printStepHeader(Text::step4);
    run.work = Dir(targetTemp);
    if (!planReplacements(run)) {
        removeTargetTemp();
        return fail(run.outputs, Text::isoUnwritable);
    }
    for (int number = 1; number <= 2; ++number) planAudioTracks(run.disc(number));
    if (!rebuildImages(run) || !appendAudio(run) || !commitOutputs(run)) return false;

    String done("\r");
    done.append(Text::step4).append("(100 %)");
    Print(done);
    return true;
}

}  // namespace Ostrak::VornaFr
