// Step 2: both images opened, the US game files unpacked into their slots of
// "~in.tmp".
#include "platform/memory.h"
#include "programs/common/step_progress.h"
#include "programs/vorna_fr_patch/messages.h"
#include "programs/vorna_fr_patch/patch_run.h"
#include "programs/vorna_fr_patch/patched_files.h"

namespace Ostrak::VornaFr {

namespace {

bool unpackIntoSource(PatchRun& run, const PatchedFile& file) {
    FileIso& image = *run.disc((file.discMask & 1u) != 0 ? 1 : 2).iso;
    if (!image.extractFile(run.work, file.name)) {
        removeSourceTemp();
        return fail(Text::isoUnreadable);
    }
    run.work.padToMultiple(file.slotSize);
    run.work = Dir(sourceTemp);
    if (run.work.writeAt(std::uint64_t{file.offset}) == 0)
        return failWrite(fileFailure, Dir(sourceTemp));
    return true;
}

}  // namespace

bool extractGameFiles(PatchRun& run) {
    ProgressLine progress(Text::step2, patchedTotal);
    if (!openVornaImage(run.disc(1)) || !openVornaImage(run.disc(2)))
        return fail(Text::isoUnreadable);
    // Opening read the images' ends in large chunks; what the heap kept of them goes
    // back before the largest game file is read whole.
    Platform::releaseFreeMemory();
    for (const PatchedFile& file : patchedFiles) {
        if (!unpackIntoSource(run, file)) return false;
        progress.advance(run.work.bufferSize());
    }
    // The work buffer held the largest game file; steps 3 and 4 start it afresh.
    run.work.release();
    return true;
}

}  // namespace Ostrak::VornaFr
