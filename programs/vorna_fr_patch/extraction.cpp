// SPDX-License-Identifier: MIT
// Step 2: both images opened, the US game files unpacked into their slots of
// "~in.tmp".
#include <algorithm>
#include <cstring>

#include "core/errors.h"
#include "core/progress_line.h"
#include "platform/memory.h"
#include "programs/vorna_fr_patch/messages.h"
#include "programs/vorna_fr_patch/patch_run.h"
#include "programs/vorna_fr_patch/patched_files.h"

namespace Ostrak::VornaFr {

namespace {

// Zero bytes at [from, to) of "~in.tmp", a work buffer's worth at a time.
bool writeZeros(PatchRun& run, std::uint64_t from, std::uint64_t to) {
    constexpr std::uint32_t piece = 0x100000;
    for (std::uint64_t at = from; at < to; at += piece) {
        const auto size = static_cast<std::uint32_t>(std::min<std::uint64_t>(piece, to - at));
        run.work.Buffer::resize(size);
        std::memset(run.work.data(), 0, size);
        if (run.work.writeAt(Dir(sourceTemp), at) == 0) return false;
    }
    return true;
}

// The file goes into its slot in chunks, zero-padded to a multiple of the slot size;
// size receives the padded length.
bool unpackIntoSource(PatchRun& run, const PatchedFile& file, std::uint32_t& size) {
    FileIso& image = *run.disc((file.discMask & 1u) != 0 ? 1 : 2).iso;
    if (!image.extractFileTo(file.name, Dir(sourceTemp), file.offset, size)) {
        if (errorRecord.file.text() == Dir(sourceTemp).text())
            return failWrite(run.outputs, fileFailure, Dir(sourceTemp));
        removeSourceTemp();
        return fail(run.outputs, Text::isoUnreadable);
    }
    const auto padded = static_cast<std::uint32_t>(roundUp(size, file.slotSize));
    if (!writeZeros(run, std::uint64_t{file.offset} + size, std::uint64_t{file.offset} + padded))
        return failWrite(run.outputs, fileFailure, Dir(sourceTemp));
    size = padded;
    return true;
}

}  // namespace

bool extractGameFiles(PatchRun& run) {
    ProgressLine progress(Text::step2, patchedTotal);
    if (!openVornaImage(run.disc(1)) || !openVornaImage(run.disc(2)))
        return fail(run.outputs, Text::isoUnreadable);
    // Opening read the images' ends in large chunks; what the heap kept of them goes
    // back.
    Platform::releaseFreeMemory();
    for (const PatchedFile& file : patchedFiles) {
        std::uint32_t size = 0;
        if (!unpackIntoSource(run, file, size)) return false;
        progress.advance(size);
    }
    run.work.release();
    return true;
}

}  // namespace Ostrak::VornaFr
