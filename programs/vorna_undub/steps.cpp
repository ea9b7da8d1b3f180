// SPDX-License-Identifier: MIT
// Step 1 (the game archive rebuilt around the undub's members) and step 2 (every
// replacement planned into both images, the audio tracks added to their CUE
// sheets, both images rebuilt into "Undub_patched" and completed with the track-2
// audio block).
#include <algorithm>
#include <cstring>

#include "core/console.h"
#include "core/error_codes.h"
#include "core/errors.h"
#include "core/open_files.h"
#include "core/progress_line.h"
#include "core/string.h"
#include "discimage/sector.h"
#include "programs/common/space_check.h"
#include "programs/vorna_undub/undub_run.h"

namespace Ostrak::Undub {

namespace {

constexpr const char* archiveName = "VORNDATA.FIL";
constexpr const char* bootExecutable = "SXUS_001.11";
constexpr const char* bootExecutableDisc2 = "SXUS_002.22";

// The progress line of a step, its words in both languages.
ProgressLine stepProgress(const Message& step) {
    String english("\r");
    String french("\r");
    english.append(step.english).appendChar('(');
    french.append(step.french).appendChar('(');
    return {english, french};
}

void printStepHeader(const Message& step) { Ostrak::printStepHeader(step.english, step.french); }

// The game archive of disc 1, read from the image a range at a time.
class ArchiveOnDisc final : public OldArchive {
public:
    explicit ArchiveOnDisc(FileIso& image) : image_(image) {}
    std::uint64_t size() const override { return image_.fileSize(archiveName); }
    bool append(std::uint64_t pos, std::uint32_t length, Buffer& out) override {
        return image_.extractFileRange(archiveName, pos, length, out);
    }

private:
    FileIso& image_;
};

bool isWorkFileRow(const UndubEntry& row) {
    return row.isPatch != 0 || std::strcmp(row.name, bootExecutable) == 0;
}

const char* nameOnDisc(const UndubEntry& row, int number) {
    return number == 2 && std::strcmp(row.name, bootExecutable) == 0 ? bootExecutableDisc2
                                                                     : row.name;
}

// The patched copy of the row's file, built on first use from disc number.
WorkFile* workFileFor(UndubRun& run, const UndubEntry& row, int number, bool& readFailed,
                      bool& unreadableDisc) {
    for (auto& work : run.workFiles) {
        if (std::strcmp(work->name, row.name) == 0) return work.get();
    }
    auto work = std::make_unique<WorkFile>();
    work->name = row.name;
    if (row.isPatch != 0 &&
        !run.disc(number).iso->extractFile(work->file, nameOnDisc(row, number))) {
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
        return fail(run.outputs, Text::isoUnwritable);
    }
    for (const UndubEntry* row = run.catalogue; row->name != nullptr; ++row) {
        if (row->inArchive != 0 || (row->discMask & (1u << (number - 1))) == 0) continue;
        bool planned = false;
        if (isWorkFileRow(*row)) {
            bool readFailed = false;
            bool unreadableDisc = false;
            WorkFile* work = workFileFor(run, *row, number, readFailed, unreadableDisc);
            if (readFailed) return failUnreadable(run.outputs, String(packageName));
            if (unreadableDisc) return failUnreadable(run.outputs, run.disc(number).input.text());
            planned = image.replaceFile(nameOnDisc(*row, number), work->file.data(), 0,
                                        work->file.bufferSize());
        } else {
            planned = image.replaceFile(row->name, Dir(packageName), row->sourceOffset, row->size);
        }
        if (!planned) return fail(run.outputs, Text::isoUnwritable);
    }
    return true;
}

// Whether the failure in the error record is a read of the file at path: the rebuild
// reads the package for the rows that take their bytes from it, and each disc for
// the sectors it keeps (a sector its ECC cannot mend fails as a read).
bool unreadable(const Dir& path) {
    const std::uint32_t code = errorRecord.code;
    const bool reading = code == kFileOpen || isFileReadError(code);
    return errorRecord.domain == ErrorDomain::Files && reading && errorRecord.file == path;
}

bool rebuildImages(UndubRun& run) {
    String english("\r");
    String french("\r");
    english.append(Text::step2.english);
    french.append(Text::step2.french);
    if (rebuildVornaImages(run.discs, english, french)) return true;
    if (unreadable(run.package.path())) return failUnreadable(run.outputs, String(packageName));
    for (int number = 1; number <= 2; ++number) {
        const Dir image(run.disc(number).iso->path());
        if (unreadable(image)) return failUnreadable(run.outputs, run.disc(number).input.text());
    }
    return fail(run.outputs, Text::isoUnwritable);
}

bool appendAudio(UndubRun& run) {
    int failedDisc = 0;
    switch (appendAudioBlocks(run.candidate, run.track2, run.discs, failedDisc)) {
        case AudioWrite::Written:
            return true;
        case AudioWrite::Track2Unreadable:
            return failUnreadable(run.outputs, run.track2.file.text());
        case AudioWrite::ImageUnwritable:
            break;
    }
    return fail(run.outputs, Text::unwritable, run.disc(failedDisc).output.text(), Text::pathEnd);
}

// Once the images are planned their sizes are known: both, with their audio blocks
// and CUE sheets, must fit before the first byte is written.
bool checkImageSpace(UndubRun& run) {
    constexpr std::uint64_t sheets = std::uint64_t{2} * 1024;
    std::uint64_t images[2];
    for (int number = 1; number <= 2; ++number) {
        images[number - 1] =
            std::uint64_t{run.disc(number).trackSectors} * RawSector::size + audioBlockSize;
    }
    const SpaceCheck check = checkSpace(run.disc(1).output, images[0] + images[1] + sheets,
                                        std::max(images[0], images[1]));
    if (check.enough) return true;
    const auto figures = [&check](const char* Message::*language) {
        String text(Text::pathEnd.*language);
        return text.append(spaceFigures(check, Text::spaceBefore.*language,
                                        Text::spaceMiddle.*language, Text::spaceAfter.*language));
    };
    const String english = figures(&Message::english);
    const String french = figures(&Message::french);
    return fail(run.outputs, Text::unwritable, run.disc(1).output.text(),
                {english.c_str(), french.c_str()});
}

}  // namespace

bool buildArchive(UndubRun& run) {
    printStepHeader(Text::step1);
    ProgressLine line = stepProgress(Text::step1);
    const auto progress = [&line](unsigned pct) { line.print(static_cast<int>(pct)); };
    ArchiveResult result = ArchiveResult::Ok;
    {
        // Disc 1 and the package serve a range per member: both stay open meanwhile.
        FileIo::OpenFiles held;
        FileIso& disc = *run.disc(1).iso;
        disc.keepFilesOpenIn(&held);
        run.package.keepOpenIn(&held);
        // A disc without the archive gives it no bytes: the rebuild finds it damaged.
        ArchiveOnDisc old(disc);
        result = rebuildArchive(old, run.catalogue, run.sources, run.archive, run.exeToc, progress);
        run.package.keepOpenIn(nullptr);
        disc.keepFilesOpenIn(nullptr);
    }
    errorRecord.succeed();
    switch (result) {
        case ArchiveResult::Ok:
            return true;
        case ArchiveResult::TocTooLarge:
            return fail(run.outputs, Text::tocTooSmall);
        case ArchiveResult::PackageUnreadable:
            return failUnreadable(run.outputs, String(packageName));
        case ArchiveResult::Damaged:
        case ArchiveResult::OldUnreadable:
            break;
    }
    return failUnreadable(run.outputs, run.disc(1).input.text());
}

bool replaceFiles(UndubRun& run) {
    printStepHeader(Text::step2);
    return planDisc(run, 1) && planDisc(run, 2);
}

bool writeImages(UndubRun& run) {
    planAudioTracks(run.disc(1));
    planAudioTracks(run.disc(2));
    if (!checkImageSpace(run) || !rebuildImages(run)) return false;
    // The images hold their copies now: the audio block may take the memory.
    run.archive.release();
    run.workFiles.clear();
    if (!appendAudio(run)) return false;
    Dir failed;
    if (!run.outputs.commit(failed))
        return fail(run.outputs, Text::unwritable, failed.text(), Text::pathEnd);
    stepProgress(Text::step2).print(100);
    return true;
}

}  // namespace Ostrak::Undub
