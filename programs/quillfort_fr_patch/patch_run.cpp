// SPDX-License-Identifier: MIT
#include "programs/quillfort_fr_patch/patch_run.h"

#include "core/console.h"
#include "core/string.h"
#include "discimage/sector_check.h"
#include "programs/quillfort_fr_patch/messages.h"

namespace Ostrak::QuillfortFr {

PatchRun::PatchRun() { work.reserve(rawPiece); }

std::uint32_t entrySector(const FileBin& index, std::uint32_t entry) {
    // Each entry is 7 bytes, so the 32-bit read at entry × 7 also takes the size field's first
    // byte, which the mask drops: entry 2 reads bytes 14 to 17 and keeps 14 to 16.
    return index.getU32LE(entry * entrySize) & 0xFFFFFFu;
}

std::int32_t entryBytes(const FileBin& index, std::uint32_t entry) {
    // Read as signed, so a negative size stays negative for callers such as sectorsOf.
    return static_cast<std::int32_t>(index.getU32LE(entry * entrySize + entrySizeField));
}

std::uint32_t discEntry(int disc, std::uint32_t sharedIndex) {
    // Signed addition lets disc 2's shift of -5 apply: shared index 18 is entry 18 on disc 1 and
    // entry 13 on disc 2.
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(sharedIndex) +
                                      sharedIndexShift[disc]);
}

int inputImage(const PatchRun& run, const Dir& source) {
    for (int d = 0; d < 2; ++d) {
        // -1 marks a temporary file, whose sectors copySectorRange does not check.
        if (source == run.input[d]) return d;
    }
    return -1;
}

bool checkInputSectors(PatchRun& run, int d, Buffer& bytes, std::uint32_t lba) {
    // Only whole raw sectors are counted, and the result must reach that count to be true.
    const std::size_t count = bytes.size() / RawSector::size;
    return checkSectorRange(bytes.data(), count, lba, [&run, d](std::uint32_t mended) {
               String line(Text::sectorCorrected);
               line.append(mended)
                   .append(Text::sectorCorrectedImage)
                   .append(displayed(run.input[d].text()))
                   .append(Text::sectorCorrectedEnd);
               Print(line);
           }) == count;
}

}  // namespace Ostrak::QuillfortFr
