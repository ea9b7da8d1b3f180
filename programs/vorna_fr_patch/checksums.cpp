// SPDX-License-Identifier: MIT
// Step 1: the CRC-32 of both data tracks and of the track-2 audio against the
// values of the US release.
#include <cstdint>

#include "core/buffer.h"
#include "core/progress_line.h"
#include "core/read_ahead.h"
#include "core/string.h"
#include "programs/vorna_fr_patch/game_data.h"
#include "programs/vorna_fr_patch/messages.h"
#include "programs/vorna_fr_patch/patch_run.h"

namespace Ostrak::VornaFr {

namespace {

// CRC-32 of [offset, offset + length) of the file at path, read ahead on a second
// thread, its blocks summed on both threads and joined in order. The progress line
// moves once per 34,612,032 bytes and at the end of the range, as when the range was
// read in pieces of the work buffer's size. False when the file cannot be read.
bool crcOfRange(const Dir& path, std::uint64_t offset, std::uint64_t length, ProgressLine& progress,
                std::uint32_t& crc) {
    crc = 0;
    ReadAhead reader(path, offset, length, ReadAhead::Sums::Crc32);
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    std::uint32_t blockCrc = 0;
    std::uint64_t unshown = 0;
    while (reader.next(data, size, blockCrc)) {
        crc = Crc32Combine(crc, blockCrc, size);
        unshown += size;
        if (unshown >= audioBlockSize) {
            progress.advance(audioBlockSize);
            unshown -= audioBlockSize;
        }
    }
    if (reader.failed()) return false;
    if (unshown > 0) progress.advance(unshown);
    return true;
}

bool failDiscChecksum(PatchRun& run, int number) {
    String text(Text::discChecksum);
    text.append(number).append(Text::discChecksumEnd);
    return fail(run.outputs, text.c_str());
}

}  // namespace

bool verifyChecksums(PatchRun& run) {
    const std::uint32_t expected[2] = {vornaFrPatchData.disc1Crc, vornaFrPatchData.disc2Crc};
    ProgressLine progress(Text::step1, run.disc(1).dataEnd + run.disc(2).dataEnd + track2Size);
    std::uint32_t crc = 0;
    for (int number = 1; number <= 2; ++number) {
        const VornaDisc& disc = run.disc(number);
        if (!crcOfRange(disc.input, 0, disc.dataEnd, progress, crc))
            return failRead(run.outputs, fileFailure, disc.input);
        if (crc != expected[number - 1]) return failDiscChecksum(run, number);
    }
    if (!crcOfRange(run.track2.file, run.track2.offset, track2Size, progress, crc))
        return failRead(run.outputs, fileFailure, run.track2.file);
    if (crc != vornaFrPatchData.track2Crc) return fail(run.outputs, Text::track2Checksum);
    return true;
}

}  // namespace Ostrak::VornaFr
