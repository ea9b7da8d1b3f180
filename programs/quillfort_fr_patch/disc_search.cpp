// SPDX-License-Identifier: MIT
// The search for the two US discs in the current folder: exact size, volume
// identifier, boot file name and a zero word inside the boot file.
#include <cstdint>

#include "core/console.h"
#include "core/errors.h"
#include "core/string.h"
#include "discimage/iso_layout.h"
#include "programs/common/disc_walk.h"
#include "programs/quillfort_fr_patch/game_data.h"
#include "programs/quillfort_fr_patch/messages.h"
#include "programs/quillfort_fr_patch/patch_run.h"

namespace Ostrak::QuillfortFr {

namespace {

// Byte offsets in a raw image: sector 16 × 2352 + 24 + 40 is the volume identifier
// of the primary volume descriptor; the directory record at byte 96 of the root
// directory's first sector (sector 22) has its extent at 51866 and its name at 51897.
constexpr std::uint64_t volumeIdOffset = 37696;
constexpr const char* volumeIdStart = "QUILLFORT";
constexpr std::uint32_t volumeIdStartSize = 9;
constexpr std::uint64_t bootExtentOffset = 51866;
constexpr std::uint64_t bootNameOffset = 51897;
constexpr std::uint32_t bootNameSize = 11;
constexpr const char* bootNames[2] = {"SXUS_003.33", "SXUS_004.44"};
// Byte 628 of the user data of the boot file's third sector: 2 × 2352 + 24 + 628.
constexpr std::uint64_t bootWordOffset = 5356;
constexpr std::uint32_t rootDirectoryLba = 22;
constexpr std::uint32_t bootRecordPosition = 96;
static_assert(volumeIdOffset == RawSector::userDataAt(Pvd::lba, Pvd::volumeId));
static_assert(bootExtentOffset ==
              RawSector::userDataAt(rootDirectoryLba, bootRecordPosition + DirRecord::extent));
static_assert(bootNameOffset ==
              RawSector::userDataAt(rootDirectoryLba, bootRecordPosition + DirRecord::identifier));
static_assert(bootWordOffset == RawSector::userDataAt(2, 628));

// Reads length bytes at filePos of the current candidate into the work buffer.
bool readAt(PatchRun& run, std::uint64_t filePos, std::uint32_t length) {
    return run.work.load(filePos, length) != 0 && run.work.bufferSize() == length;
}

// Whether the current candidate carries disc d's marks; readFailed tells a failed
// read from a mismatch.
bool carriesMarks(PatchRun& run, int d, bool& readFailed) {
    readFailed = true;
    if (!readAt(run, volumeIdOffset, volumeIdStartSize)) return false;
    if (run.work.textAt(0, volumeIdStartSize) != volumeIdStart) return readFailed = false;
    if (!readAt(run, bootNameOffset, bootNameSize)) return false;
    if (run.work.textAt(0, bootNameSize) != bootNames[d]) return readFailed = false;
    if (!readAt(run, bootExtentOffset, 4)) return false;
    const std::uint64_t wordPos =
        std::uint64_t{run.work.getU32LE(0)} * RawSector::size + bootWordOffset;
    readFailed = false;
    if (wordPos + 4 > imageSize[d]) return false;
    if (!readAt(run, wordPos, 4)) return readFailed = true, false;
    return run.work.getU32LE(0) == 0;
}

// The search's failure text, with the CRC-32 values of the two images.
String missingDiscsText() {
    String text(Text::discsMissing);
    text.append(HexNumber(quillfortFrPatchData.imageCrc[0], 0, 8))
        .append(Text::discsMissingDisc2)
        .append(HexNumber(quillfortFrPatchData.imageCrc[1], 0, 8))
        .append(Text::discsMissingEnd);
    return text;
}

// One candidate file: false only on a read failure (already reported).
bool examineCandidate(PatchRun& run, unsigned& mask) {
    const std::uint64_t fileSize = run.work.size();
    if (errorRecord.failed()) return failRead(run.outputs, fileFailure, run.work.path());
    int d = -1;
    if (fileSize == imageSize[0] && (mask & 1u) == 0) d = 0;
    if (fileSize == imageSize[1] && (mask & 2u) == 0) d = 1;
    if (d < 0) return true;
    bool readFailed = false;
    if (!carriesMarks(run, d, readFailed))
        return readFailed ? failRead(run.outputs, fileFailure, run.work.path()) : true;
    mask |= 1u << d;
    run.input[d] = run.work.path();
    String line(Text::discFound);
    line.append(d + 1)
        .append(Text::discFoundName)
        .append(displayed(run.work.path().text()))
        .append("\n");
    Print(line);
    return true;
}

}  // namespace

bool findDiscs(PatchRun& run) {
    const String missing = missingDiscsText();
    if (!findTwoDiscs(run.outputs, run.work, missing.c_str(),
                      [&run](unsigned& mask) { return examineCandidate(run, mask); })) {
        return false;
    }
    run.work.resetSearch();
    return true;
}

}  // namespace Ostrak::QuillfortFr
