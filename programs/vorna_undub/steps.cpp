// Step 1 (the game archive rebuilt around the undub's members) and step 2 (every
// replacement planned into both images, the audio tracks added to their CUE
// sheets, both images rebuilt into "Undub_patched" and completed with the track-2
// audio block).
#include <algorithm>
#include <cstring>

#include "core/console.h"
#include "core/errors.h"
#include "core/string.h"
#include "discimage/sector_buffer.h"
#include "programs/vorna_undub/undub_run.h"

namespace Ostrak::Undub {

namespace {

constexpr const char* archiveName = "VORNDATA.FIL";
constexpr const char* bootExecutable = "SXUS_001.11";
constexpr const char* bootExecutableDisc2 = "SXUS_002.22";
constexpr const char* audioFileName = "VORNA_DA.PCM";

constexpr std::uint32_t sectorsPerSecond = 75;
// Sector offsets from the rounded end of track 1 (T): track 3's two indexes (before
// the 150-sector lead-in that lbaToMsfText adds) and the audio file's extent, where
// track 2 starts on a written disc (T + 150 in the image and the 150-sector pregap).
constexpr std::uint32_t track3Index0 = 11147;
constexpr std::uint32_t track3Index1 = 11297;
constexpr std::uint32_t audioFileSectorOffset = 300;
// The audio block behind each data track: zeros, the track-2 data, zeros.
constexpr std::uint32_t audioLeadZeros = 359668;
constexpr std::uint32_t audioTailZeros = 8742008;
constexpr std::uint32_t audioBlockSize = 34612032;
static_assert(audioLeadZeros + track2Size + audioTailZeros == audioBlockSize);
// Share of step 2's percentage at the end of each disc's rebuild.
constexpr int rebuildPercent[3] = {0, 48, 96};

String stepLine(const char* prefix, const char* words, const char* tail) {
    String line(prefix);
    line.append(words).append(tail);
    return line;
}

void printStepHeader(const Message& step) {
    PrintLang(stepLine("\n", step.english, "(0 %)"), stepLine("\n", step.french, "(0 %)"));
}

void printStepPercent(const Message& step, unsigned pct) {
    String tail("(");
    tail.append(pct).append(" %)");
    PrintLang(stepLine("\r", step.english, tail.c_str()), stepLine("\r", step.french, tail.c_str()));
}

bool isWorkFileRow(const UndubEntry& row) {
    return row.isPatch != 0 || std::strcmp(row.name, bootExecutable) == 0;
}

const char* nameOnDisc(const UndubEntry& row, int number) {
    return number == 2 && std::strcmp(row.name, bootExecutable) == 0 ? bootExecutableDisc2 : row.name;
}

// The patched copy of the row's file, built on first use from disc number.
WorkFile* workFileFor(UndubRun& run, const UndubEntry& row, int number, bool& readFailed,
                      bool& unreadableDisc) {
    for (auto& work : run.workFiles) {
        if (std::strcmp(work->name, row.name) == 0) return work.get();
    }
    auto work = std::make_unique<WorkFile>();
    work->name = row.name;
    if (row.isPatch != 0 && !run.disc(number).iso->extractFile(work->file, nameOnDisc(row, number))) {
        errorRecord.succeed();
        unreadableDisc = true;
        return nullptr;
    }
    Buffer data;
    data.reserve(row.size);
    if (!appendRowData(row, run.sources, data)) {
        readFailed = true;
        return nullptr;
    }
    work->file.overwrite(data, row.targetOffset, row.size);
    if (std::strcmp(row.name, bootExecutable) == 0) {
        work->file.overwrite(run.exeToc, exeTocOffset, run.exeToc.size());
    }
    run.workFiles.push_back(std::move(work));
    return run.workFiles.back().get();
}

// One disc's replacements; false after a reported failure.
bool planDisc(UndubRun& run, int number) {
    FileIso& image = *run.disc(number).iso;
    if (!image.replaceFile(archiveName, run.archive.data(), 0, run.archive.size())) {
        return fail(Text::isoUnwritable);
    }
    for (const UndubEntry* row = run.catalogue; row->name != nullptr; ++row) {
        if (row->inArchive != 0 || (row->discMask & (1u << (number - 1))) == 0) continue;
        bool planned = false;
        if (isWorkFileRow(*row)) {
            bool readFailed = false;
            bool unreadableDisc = false;
            WorkFile* work = workFileFor(run, *row, number, readFailed, unreadableDisc);
            if (readFailed) return failUnreadable(String(packageName));
            if (unreadableDisc) return failUnreadable(run.disc(number).input.text());
            planned = image.replaceFile(nameOnDisc(*row, number), work->file.data(), 0,
                                        work->file.bufferSize());
        } else {
            planned = image.replaceFile(row->name, Dir(packageName), row->sourceOffset, row->size);
        }
        if (!planned) return fail(Text::isoUnwritable);
    }
    return true;
}

String msf(std::uint32_t lba) {
    String text;
    lbaToMsfText(lba, text);
    return text;
}

// Tracks 2 and 3 behind a data track of t sectors.
String audioTrackLines(std::uint32_t t) {
    String lines("  TRACK 02 AUDIO\r\n    PREGAP 00:02:00\r\n    INDEX 00 ");
    lines.append(msf(t - 1)).append("\r\n    INDEX 01 ").append(msf(t));
    lines.append("\r\n  TRACK 03 AUDIO\r\n    INDEX 00 ").append(msf(t + track3Index0));
    lines.append("\r\n    INDEX 01 ").append(msf(t + track3Index1)).append("\r\n");
    return lines;
}

void planAudioTracks(Disc& disc) {
    disc.dataEnd += static_cast<std::uint64_t>(static_cast<std::int64_t>(disc.iso->sizeDelta()));
    const std::uint64_t sectors = disc.dataEnd / rawSectorSize;
    disc.trackSectors = static_cast<std::uint32_t>(roundUp(sectors, sectorsPerSecond));
    // The CUE text itself: FileTxt::append(Dir) would write into a file instead.
    String& cueText = disc.iso->cueText();
    cueText.append(audioTrackLines(disc.trackSectors));
    disc.iso->moveAbsentFile(audioFileName, disc.trackSectors + audioFileSectorOffset);
}

bool rebuildImages(UndubRun& run) {
    const String english = stepLine("\r", Text::step2.english, "");
    const String french = stepLine("\r", Text::step2.french, "");
    for (int number = 1; number <= 2; ++number) {
        Disc& disc = run.disc(number);
        if (!disc.iso->rebuild(disc.output, 0, true, rebuildPercent[number - 1],
                               rebuildPercent[number], english, french)) {
            return fail(Text::isoUnwritable);
        }
    }
    return true;
}

// Zero bytes that complete the last second of the disc's data track.
std::uint32_t trackFill(const Disc& disc) {
    return static_cast<std::uint32_t>(std::uint64_t{disc.trackSectors} * rawSectorSize - disc.dataEnd);
}

void appendZeros(Buffer& buffer, std::uint32_t count) {
    const std::uint32_t start = buffer.size();
    buffer.resize(start + count);
    std::memset(buffer.pointerAt(start), 0, count);
}

// The transfer buffer becomes m zero bytes (the longer track fill), then the audio
// block; the audio is read once for both discs.
bool buildAudioBlock(UndubRun& run, std::uint32_t m) {
    FileBin& block = run.candidate;
    block.clear();
    block.reserve(m + audioBlockSize);
    appendZeros(block, m + audioLeadZeros);
    block = run.track2.file;
    if (!block.loadAppend(run.track2.offset, track2Size)) return false;
    appendZeros(block, audioTailZeros);
    return true;
}

bool appendAudio(UndubRun& run) {
    const std::uint32_t m = std::max(trackFill(run.disc(1)), trackFill(run.disc(2)));
    if (!buildAudioBlock(run, m)) return failUnreadable(run.track2.file.text());
    for (int number = 1; number <= 2; ++number) {
        Disc& disc = run.disc(number);
        const std::uint32_t start = m - trackFill(disc);
        run.candidate = disc.output;
        if (run.candidate.writeAt(disc.dataEnd, start) == 0) {
            return fail(Text::unwritable, disc.output.text(), Text::pathEnd);
        }
        disc.dataEnd += run.candidate.bufferSize() - start;
        if (!run.candidate.resize(static_cast<std::uint32_t>(disc.dataEnd))) {
            return fail(Text::unwritable, disc.output.text(), Text::pathEnd);
        }
    }
    run.candidate.release();
    return true;
}

}  // namespace

bool buildArchive(UndubRun& run) {
    printStepHeader(Text::step1);
    FileBin old;
    if (!run.disc(1).iso->extractFile(old, archiveName)) {
        errorRecord.succeed();
        return failUnreadable(run.disc(1).input.text());
    }
    const auto progress = [](unsigned pct) { printStepPercent(Text::step1, pct); };
    const ArchiveResult result =
        rebuildArchive(old, run.catalogue, run.sources, run.archive, run.exeToc, progress);
    old.release();
    switch (result) {
        case ArchiveResult::Ok:
            return true;
        case ArchiveResult::TocTooLarge:
            return fail(Text::tocTooSmall);
        case ArchiveResult::PackageUnreadable:
            return failUnreadable(String(packageName));
        case ArchiveResult::Damaged:
            break;
    }
    return failUnreadable(run.disc(1).input.text());
}

bool replaceFiles(UndubRun& run) {
    printStepHeader(Text::step2);
    return planDisc(run, 1) && planDisc(run, 2);
}

bool writeImages(UndubRun& run) {
    planAudioTracks(run.disc(1));
    planAudioTracks(run.disc(2));
    if (!rebuildImages(run) || !appendAudio(run)) return false;
    printStepPercent(Text::step2, 100);
    return true;
}

}  // namespace Ostrak::Undub
