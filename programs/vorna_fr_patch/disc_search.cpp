// SPDX-License-Identifier: MIT
// The search for the two US discs and the track-2 audio in the current folder.
#include <cstdint>

#include "core/console.h"
#include "core/errors.h"
#include "core/string.h"
#include "programs/common/disc_walk.h"
#include "programs/vorna_fr_patch/game_data.h"
#include "programs/vorna_fr_patch/messages.h"
#include "programs/vorna_fr_patch/patch_run.h"

namespace Ostrak::VornaFr {

namespace {

// Whether the boot executable's first raw sector carries the EDC of the US release.
// A record that points past the end of the file is another release too.
bool hasUsFingerprint(PatchRun& run, std::uint64_t fileSize, bool& readFailed) {
    std::uint64_t sectorStart = 0;
    std::uint32_t edc = 0;
    const BootSector boot = readBootSectorEdc(run.work, fileSize, sectorStart, edc);
    readFailed = boot == BootSector::Unreadable;
    return boot == BootSector::Read && edc == vornaFrPatchData.bootFingerprint;
}

void printDiscLine(int number, const Dir& file) {
    String line(Text::discFound);
    line.append(number).append(Text::discFoundName).append(displayed(file.text()));
    Print(line);
}

// One candidate file: false only on a read failure (already reported). Disc 2 must
// also be as long as the US data track.
bool examineCandidate(PatchRun& run, unsigned& mask) {
    const std::uint64_t fileSize = run.work.size();
    if (errorRecord.failed()) return failRead(run.outputs, fileFailure, run.work.path());
    if (fileSize < usDataTrackSize[0]) return true;
    const int number = readVornaVolume(run.work, mask);
    if (number < 0) return failRead(run.outputs, fileFailure, run.work.path());
    if (number == 0 || fileSize < usDataTrackSize[number - 1]) return true;
    bool readFailed = false;
    if (!hasUsFingerprint(run, fileSize, readFailed)) {
        return readFailed ? failRead(run.outputs, fileFailure, run.work.path()) : true;
    }

    mask |= 1u << (number - 1);
    run.disc(number).input = run.work.path();
    printDiscLine(number, run.work.path());
    if (number == 1 && !run.track2.found) {
        if (!scanBehindDataTrack(run.work, fileSize, run.disc(1).dataEnd, run.track2)) {
            return failRead(run.outputs, fileFailure, run.work.path());
        }
        if (run.track2.found) Print(Text::track2Inside);
    }
    Print("\n");
    return true;
}

}  // namespace

bool findDiscs(PatchRun& run) {
    return findTwoDiscs(run.outputs, run.work, Text::discsMissing,
                        [&run](unsigned& mask) { return examineCandidate(run, mask); });
}

bool findSeparateTrack2(PatchRun& run) {
    switch (findTrack2File(run.work, run.track2)) {
        case Track2Walk::AlreadyFound:
            return true;
        case Track2Walk::Found: {
            String line(Text::track2File);
            line.append(displayed(run.track2.file.text())).append("\n");
            Print(line);
            return true;
        }
        case Track2Walk::Missing:
            Print("\n");
            return fail(run.outputs, Text::track2Missing);
        case Track2Walk::Unreadable:
            break;
    }
    return failRead(run.outputs, fileFailure, run.work.path());
}

}  // namespace Ostrak::VornaFr
