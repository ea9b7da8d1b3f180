// Step 1: the CRC-32 of both data tracks and of the track-2 audio against the
// values of the US release.
#include <cstdint>

#include "core/buffer.h"
#include "core/string.h"
#include "programs/common/step_progress.h"
#include "programs/vorna_fr_patch/game_data.h"
#include "programs/vorna_fr_patch/messages.h"
#include "programs/vorna_fr_patch/patch_run.h"

namespace Ostrak::VornaFr {

namespace {

// CRC-32 of [offset, offset + length) of the work file's current file, read in
// pieces of the work buffer's size; false when a read fails.
bool crcOfRange(PatchRun& run, std::uint64_t offset, std::uint64_t length, ProgressLine& progress,
                std::uint32_t& crc) {
    crc = 0;
    for (;;) {
        const std::int8_t piece = run.work.load(offset, length, audioBlockSize);
        if (piece == 0) return false;
        crc = Crc32(crc, run.work.data(), run.work.bufferSize());
        progress.advance(run.work.bufferSize());
        if (piece == FileBin::kLastPiece) return true;
    }
}

bool failDiscChecksum(int number) {
    String text(Text::discChecksum);
    text.append(number).append(Text::discChecksumEnd);
    return fail(text.c_str());
}

}  // namespace

bool verifyChecksums(PatchRun& run) {
    const std::uint32_t expected[2] = {vornaFrPatchData.disc1Crc, vornaFrPatchData.disc2Crc};
    ProgressLine progress(Text::step1, run.disc(1).dataEnd + run.disc(2).dataEnd + track2Size);
    std::uint32_t crc = 0;
    for (int number = 1; number <= 2; ++number) {
        const VornaDisc& disc = run.disc(number);
        run.work = disc.input;
        if (!crcOfRange(run, 0, disc.dataEnd, progress, crc))
            return failRead(fileFailure, run.work.path());
        if (crc != expected[number - 1]) return failDiscChecksum(number);
    }
    run.work = run.track2.file;
    if (!crcOfRange(run, run.track2.offset, track2Size, progress, crc))
        return failRead(fileFailure, run.work.path());
    if (crc != vornaFrPatchData.track2Crc) return fail(Text::track2Checksum);
    return true;
}

}  // namespace Ostrak::VornaFr
