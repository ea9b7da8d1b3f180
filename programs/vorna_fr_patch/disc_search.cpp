// The search for the two US discs and the track-2 audio in the current folder.
#include <cstdint>

#include "core/console.h"
#include "core/errors.h"
#include "core/string.h"
#include "programs/vorna_fr_patch/game_data.h"
#include "programs/vorna_fr_patch/messages.h"
#include "programs/vorna_fr_patch/patch_run.h"

namespace Ostrak::VornaFr {

namespace {

// Byte offsets in a raw image (sector 16 × 2352 + 24 + 40: the volume identifier of
// the primary volume descriptor; sector 22 × 2352 + 24 + 342: the extent location of
// the boot executable's record, at byte 340 of the root directory's first sector).
constexpr std::uint64_t volumeIdOffset = 37696;
constexpr std::uint32_t volumeIdSize = 32;
constexpr std::uint64_t bootRecordExtentOffset = 52110;
// The EDC field of a Mode 2 Form 1 sector (ECMA-130: after the 24 header bytes and
// the 2048 user data bytes).
constexpr std::uint64_t sectorEdcOffset = 2072;

constexpr const char* volumeIds[2] = {"VORNA_THE_GLASS_TIDE_LEGEND_1   ",
                                      "VORNA_THE_GLASS_TIDE_LEGEND_2   "};

// Inside a combined image the scan for track 2 starts 150 sectors after the data
// track; the audio data starts at the first non-zero little-endian word, which
// reads this marker.
constexpr std::uint64_t track2Gap = 352800;
constexpr std::uint32_t track2Marker = 0xFFDCFFDD;

bool failUnreadable(const PatchRun& run) {
    removeTemporaryFiles();
    return fail(Text::unreadable, run.work.path(), Text::pathEnd);
}

// Reads length bytes at filePos of the current file into the work buffer.
bool readAt(PatchRun& run, std::uint64_t filePos, std::uint32_t length) {
    return run.work.load(filePos, length) != 0;
}

// The number of the US disc whose volume identifier the current file carries and
// that is still missing from mask; 0 when it is none.
int volumeIdentity(const PatchRun& run, std::uint64_t fileSize, unsigned mask) {
    const String id = run.work.textAt(0, volumeIdSize);
    if (id == volumeIds[0]) {
        return (mask & 1u) != 0 ? 0 : 1;
    }
    if (id == volumeIds[1] && fileSize >= usDataTrackSize[1] && (mask & 2u) == 0) {
        return 2;
    }
    return 0;
}

// Whether the first raw sector of the boot executable carries the EDC of the US
// release. A record that points past the end of the file is another release too.
bool hasUsFingerprint(PatchRun& run, std::uint64_t fileSize, bool& readFailed) {
    readFailed = !readAt(run, bootRecordExtentOffset, 4);
    if (readFailed) return false;
    const std::uint64_t edcPos =
        std::uint64_t{run.work.getU32LE(0)} * rawSectorSize + sectorEdcOffset;
    if (edcPos + 4 > fileSize) return false;
    readFailed = !readAt(run, edcPos, 4);
    return !readFailed && run.work.getU32LE(0) == vornaFrPatchData.bootFingerprint;
}

// Position of the first non-zero little-endian word of the work buffer when that
// word is the track-2 marker.
bool findTrack2Marker(const PatchRun& run, std::uint32_t& position) {
    const std::uint32_t end = run.work.bufferSize() & ~3u;
    for (std::uint32_t pos = 0; pos < end; pos += 4) {
        const std::uint32_t word = run.work.getU32LE(pos);
        if (word != 0) {
            position = pos;
            return word == track2Marker;
        }
    }
    return false;
}

// Looks for track 2 behind disc 1's data track in the same file.
bool scanCombinedImage(PatchRun& run, std::uint64_t fileSize, bool& found) {
    found = false;
    const std::uint64_t start = usDataTrackSize[0] + track2Gap;
    if (fileSize < start + track2Size) return true;
    if (!readAt(run, start, track2Size)) return false;
    std::uint32_t position = 0;
    if (findTrack2Marker(run, position)) {
        run.track2 = {run.work.path(), start + position, true};
        found = true;
    }
    return true;
}

void printDiscLine(int number, const Dir& file) {
    String line(Text::discFound);
    line.append(number).append(Text::discFoundName).append(file.text());
    Print(line);
}

// One candidate file: false only on a read failure (already reported).
bool examineCandidate(PatchRun& run, unsigned& mask) {
    const std::uint64_t fileSize = run.work.size();
    if (errorRecord.failed()) return failUnreadable(run);
    if (fileSize < usDataTrackSize[0]) return true;
    if (!readAt(run, volumeIdOffset, volumeIdSize)) return failUnreadable(run);
    const int number = volumeIdentity(run, fileSize, mask);
    if (number == 0) return true;
    bool readFailed = false;
    if (!hasUsFingerprint(run, fileSize, readFailed)) {
        return readFailed ? failUnreadable(run) : true;
    }

    mask |= 1u << (number - 1);
    run.disc(number).input = run.work.path();
    printDiscLine(number, run.work.path());
    if (number == 1 && !run.track2.found) {
        bool inside = false;
        if (!scanCombinedImage(run, fileSize, inside)) return failUnreadable(run);
        if (inside) Print(Text::track2Inside);
    }
    Print("\n");
    return true;
}

// The next file of the current folder (bare names, no sub-folders).
bool nextFile(PatchRun& run) { return run.work.findNext("*", kFoundAsGiven, nullptr, true); }

}  // namespace

bool findDiscs(PatchRun& run) {
    unsigned mask = 0;
    while (mask != 3) {
        if (!nextFile(run)) {
            if (mask != 0) Print("\n");
            return fail(Text::discsMissing);
        }
        if (!examineCandidate(run, mask)) return false;
    }
    return true;
}

bool findSeparateTrack2(PatchRun& run) {
    run.work.resetSearch();
    while (!run.track2.found) {
        if (!nextFile(run)) {
            Print("\n");
            return fail(Text::track2Missing);
        }
        const std::uint64_t fileSize = run.work.size();
        if (errorRecord.failed()) return failUnreadable(run);
        if (fileSize < track2Size) continue;
        if (!readAt(run, 0, track2Size)) return failUnreadable(run);
        std::uint32_t position = 0;
        if (findTrack2Marker(run, position)) {
            run.track2 = {run.work.path(), position, true};
            String line(Text::track2File);
            line.append(run.work.path().text()).append("\n");
            Print(line);
        }
    }
    return true;
}

}  // namespace Ostrak::VornaFr
