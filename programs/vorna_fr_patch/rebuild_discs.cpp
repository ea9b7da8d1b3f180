// Step 4: the French files planned into both images, the audio tracks added to
// their CUE sheets, both images rebuilt into "Patched" and completed with the
// track-2 audio block.
#include <algorithm>
#include <cstring>

#include "core/console.h"
#include "core/errors.h"
#include "core/string.h"
#include "discimage/image_io.h"
#include "discimage/sector_buffer.h"
#include "programs/vorna_fr_patch/messages.h"
#include "programs/vorna_fr_patch/patch_run.h"
#include "programs/vorna_fr_patch/patched_files.h"
#include "programs/vorna_fr_patch/progress.h"

namespace Ostrak::VornaFr {

namespace {

constexpr std::uint32_t sectorsPerSecond = 75;
// Track 2 runs 11,147 sectors; its pregap is 150 sectors (2 seconds).
constexpr std::uint32_t track2Sectors = 11147;
constexpr std::uint32_t pregapSectors = 150;
// The audio file's extent: where track 2 begins on a burned disc (T + 149 sectors of
// track 1 in the file, the 150-sector pregap and the sector of index 00).
constexpr std::uint32_t audioFileSectorOffset = 300;
constexpr const char* audioFileName = "VORNA_DA.PCM";
// The audio block behind each data track: zeros, the track-2 data, zeros.
constexpr std::uint32_t audioLeadZeros = 359668;
constexpr std::uint32_t audioTailZeros = 8742008;
static_assert(audioLeadZeros + track2Size + audioTailZeros == audioBlockSize);
// Share of the step's percentage taken by the rebuild of each disc.
constexpr int rebuildPercent[3] = {0, 48, 96};

bool failIsoWrite() {
    removeTargetTemp();
    return fail(Text::isoUnwritable);
}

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

String msf(std::uint32_t lba) {
    String text;
    lbaToMsfText(lba, text);
    return text;
}

// Tracks 2 and 3 behind a data track of t sectors (times from lbaToMsfText, which
// adds the 150-sector lead-in).
String audioTrackLines(std::uint32_t t) {
    String lines("  TRACK 02 AUDIO\r\n    PREGAP 00:02:00\r\n    INDEX 00 ");
    lines.append(msf(t - 1)).append("\r\n    INDEX 01 ").append(msf(t));
    lines.append("\r\n  TRACK 03 AUDIO\r\n    INDEX 00 ").append(msf(t + track2Sectors));
    lines.append("\r\n    INDEX 01 ").append(msf(t + track2Sectors + pregapSectors)).append("\r\n");
    return lines;
}

void planOutput(Disc& disc, int number) {
    String name("Patched\\Vorna_fr_cd");
    name.append(number).append(".bin");
    disc.output = Dir(name);
    disc.dataSize += static_cast<std::uint64_t>(static_cast<std::int64_t>(disc.iso->sizeDelta()));
    const std::uint64_t sectors = disc.dataSize / rawSectorSize;
    disc.trackSectors = static_cast<std::uint32_t>(roundUp(sectors, sectorsPerSecond));
    // The CUE text, not the sheet's path, which FileTxt also carries.
    String& cueText = disc.iso->cueText();
    cueText.append(audioTrackLines(disc.trackSectors));
    disc.iso->moveAbsentFile(audioFileName, disc.trackSectors + audioFileSectorOffset);
}

bool rebuildImages(PatchRun& run) {
    String update("\r");
    update.append(Text::step4);
    for (int number = 1; number <= 2; ++number) {
        Disc& disc = run.disc(number);
        const bool built = disc.iso->rebuild(disc.output, 0, true, rebuildPercent[number - 1],
                                             rebuildPercent[number], update, update);
        if (number == 2 || !built) removeTargetTemp();
        if (!built) return fail(Text::isoUnwritable);
    }
    // The library's transfer buffer is not needed again: freed, it is never held
    // together with the audio block.
    scratchFile().release();
    return true;
}

// Zero bytes that complete the last second of disc's data track.
std::uint64_t trackFill(const Disc& disc) {
    return std::uint64_t{disc.trackSectors} * rawSectorSize - disc.dataSize;
}

void appendZeros(Buffer& buffer, std::uint32_t count) {
    const std::uint32_t start = buffer.size();
    buffer.resize(start + count);
    std::memset(buffer.pointerAt(start), 0, count);
}

// The work buffer becomes m zero bytes (the longer track fill), then the audio block.
bool buildAudioBlock(PatchRun& run, std::uint32_t m) {
    Buffer& block = run.work;
    block.clear();
    appendZeros(block, m + audioLeadZeros);
    run.work = run.track2.file;
    if (!run.work.loadAppend(run.track2.offset, track2Size)) return false;
    appendZeros(block, audioTailZeros);
    return true;
}

bool failImageWrite(const Disc& disc) {
    removeTemporaryFiles();
    return fail(Text::unwritable, disc.output, Text::pathEnd);
}

// Writes each image's own fill and the audio block behind its data track.
bool appendAudio(PatchRun& run) {
    const std::uint64_t m = std::max(trackFill(run.disc(1)), trackFill(run.disc(2)));
    if (!buildAudioBlock(run, static_cast<std::uint32_t>(m))) {
        removeTemporaryFiles();
        return fail(Text::unreadable, run.work.path(), Text::pathEnd);
    }
    for (int number = 1; number <= 2; ++number) {
        Disc& disc = run.disc(number);
        const std::uint64_t fill = trackFill(disc);
        run.work = disc.output;
        if (run.work.writeAt(disc.dataSize, static_cast<std::uint32_t>(m - fill)) == 0) {
            return failImageWrite(disc);
        }
        disc.dataSize += fill + audioBlockSize;
        if (!run.work.resize(static_cast<std::uint32_t>(disc.dataSize)))
            return failImageWrite(disc);
    }
    return true;
}

}  // namespace

bool rebuildDiscs(PatchRun& run) {
    printStepHeader(Text::step4);
    run.work = Dir(targetTemp);
    if (!planReplacements(run)) return failIsoWrite();
    for (int number = 1; number <= 2; ++number) planOutput(run.disc(number), number);
    if (!rebuildImages(run) || !appendAudio(run)) return false;

    String done("\r");
    done.append(Text::step4).append("(100 %)");
    Print(done);
    return true;
}

}  // namespace Ostrak::VornaFr
