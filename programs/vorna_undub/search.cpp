// SPDX-License-Identifier: MIT
// The package check, the search for the two discs (same version, either the US
// release or the French-patched one) and for the track-2 audio, and the choice of
// the catalogue.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/console.h"
#include "core/errors.h"
#include "core/open_files.h"
#include "core/string.h"
#include "discimage/iso_layout.h"
#include "discimage/sector.h"
#include "platform/resource.h"
#include "programs/common/disc_walk.h"
#include "programs/vorna_undub/undub_run.h"

namespace Ostrak::Undub {

namespace {

// Offsets from the boot executable's first raw sector E: the French version's two
// tags.
constexpr std::uint64_t frenchTextTagOffset = 776440;
constexpr std::uint32_t frenchTextTagSize = 7;
constexpr const char* frenchTextTag = "Actuel";
constexpr std::uint64_t frenchWordTagOffset = 740592;
constexpr std::uint32_t frenchWordTag = 0x019200ED;

enum class Verdict { Skip, Accept, ReadFailed };

// The package is raw sectors back to back; it is read in pieces of this many, small
// enough to stay in the processor's cache while their syncs are checked.
constexpr std::uint32_t packageScanSectors = 128;

enum class PackageScan { Intact, Damaged, Unreadable };

// Whether every sector of the package starts with the sync pattern. The rebuild
// would otherwise meet a damaged sector half way and report it against the disc
// image the sector was going into.
PackageScan scanPackage() {
    FileIo::OpenFiles held;
    FileBin package(packageName);
    package.keepOpenIn(&held);
    for (;;) {
        const std::int8_t piece =
            package.load(0, packageSize, packageScanSectors * RawSector::size);
        if (piece == 0) return PackageScan::Unreadable;
        for (std::uint32_t at = 0; at + RawSector::size <= package.bufferSize();
             at += RawSector::size) {
            if (!hasSync(package.data() + at)) return PackageScan::Damaged;
        }
        if (piece == FileBin::kLastPiece) return PackageScan::Intact;
    }
}

bool readAt(UndubRun& run, std::uint64_t filePos, std::uint32_t length) {
    return readExactly(run.candidate, filePos, length);
}

// The release test: the US disc carries the known EDC on the executable's first
// sector, a French-patched disc the two version tags. A disc of the other version
// than the one accepted first is skipped.
Verdict versionTest(UndubRun& run, std::uint64_t fileSize, unsigned mask) {
    std::uint64_t e = 0;
    std::uint32_t edc = 0;
    const BootSector boot = readBootSectorEdc(run.candidate, fileSize, e, edc);
    if (boot == BootSector::Unreadable) return Verdict::ReadFailed;
    if (boot == BootSector::Outside) return Verdict::Skip;
    if (edc == usBootExecutableEdc) {
        if (mask == 0) run.us = true;
        return run.us ? Verdict::Accept : Verdict::Skip;
    }
    if (fileSize < e + frenchTextTagOffset + frenchTextTagSize) return Verdict::Skip;
    if (!readAt(run, e + frenchTextTagOffset, frenchTextTagSize)) return Verdict::ReadFailed;
    if (run.candidate.textAt(0, frenchTextTagSize) != frenchTextTag) return Verdict::Skip;
    if (!readAt(run, e + frenchWordTagOffset, 4)) return Verdict::ReadFailed;
    if (run.candidate.getU32LE(0) != frenchWordTag) return Verdict::Skip;
    if (mask != 0 && run.us) return Verdict::Skip;
    if (mask == 0) run.us = false;
    return Verdict::Accept;
}

// Whether the primary volume descriptor keeps the volume and its root directory
// inside the image file. A disc whose descriptor points outside is a damaged copy of
// the disc, not another file: the rebuild would copy the damage or find no files.
// Unreadable or damaged: false.
bool volumeInsideImage(UndubRun& run, std::uint64_t fileSize) {
    if (!readAt(run, RawSector::userDataAt(Pvd::lba, 0), Pvd::readSize)) return false;
    const std::uint64_t sectors = fileSize / RawSector::size;
    const std::uint64_t rootEnd =
        std::uint64_t{run.candidate.getU32LE(Pvd::rootRecord + DirRecord::extent)} +
        (std::uint64_t{run.candidate.getU32LE(Pvd::rootRecord + DirRecord::dataLength)} +
         userDataSize - 1) /
            userDataSize;
    return run.candidate.getU32LE(Pvd::volumeSpaceSize) <= sectors && rootEnd <= sectors;
}

// Tells the player, once, of a sector of disc number that its ECC mended.
void sayCorrected(UndubRun& run, int number, std::uint32_t lba) {
    const std::uint64_t key = std::uint64_t(number) << 32 | lba;
    auto& said = run.correctedSectors;
    if (std::find(said.begin(), said.end(), key) != said.end()) return;
    said.push_back(key);
    const String shown = displayed(run.disc(number).input.text());
    const auto line = [&](const char* Message::*language) {
        String text(Text::sectorCorrectedBefore.*language);
        return text.append(lba)
            .append(Text::sectorCorrectedMiddle.*language)
            .append(shown)
            .append(Text::sectorCorrectedAfter.*language);
    };
    PrintLang(line(&Message::english), line(&Message::french));
}

bool openDisc(UndubRun& run, int number) {
    VornaDisc& disc = run.disc(number);
    disc.input = run.candidate.path();
    if (!openVornaImage(disc)) {
        errorRecord.succeed();
        return false;
    }
    // Every sector the run takes from the disc, for the archive, the files it patches
    // or those it keeps, has its EDC checked.
    disc.iso->checkSectors([&run, number](std::uint32_t lba) { sayCorrected(run, number, lba); });
    return true;
}

void printDiscLine(const UndubRun& run, int number) {
    String line("CD");
    line.append(number);
    PrintLang(line, line);
    print(Text::discFound);
    const String path = displayed(run.candidate.path().text());
    PrintLang(path, path);
    print(run.us ? Text::usVersion : Text::frVersion);
}

void planOutput(UndubRun& run, int number) {
    String name(run.us ? "Undub_patched\\Vorna_cd" : "Undub_patched\\Vorna_fr_cd");
    name.append(number).append("_undub.bin");
    run.disc(number).output = Dir(name);
}

// One candidate file: false only after a reported failure.
bool examineCandidate(UndubRun& run, unsigned& mask) {
    const std::uint64_t fileSize = run.candidate.size();
    if (errorRecord.failed()) return failUnreadable(run.outputs, run.candidate.path().text());
    if (fileSize < vornaVolumeIdEnd) return true;
    const int number = readVornaVolume(run.candidate, mask);
    if (number < 0) return failUnreadable(run.outputs, run.candidate.path().text());
    if (number == 0) return true;
    const bool usBefore = run.us;
    const Verdict verdict = versionTest(run, fileSize, mask);
    if (verdict == Verdict::ReadFailed)
        return failUnreadable(run.outputs, run.candidate.path().text());
    if (verdict == Verdict::Skip) return true;
    if (!volumeInsideImage(run, fileSize))
        return failUnreadable(run.outputs, run.candidate.path().text());
    if (!openDisc(run, number)) {
        if (mask == 0) run.us = usBefore;
        return true;
    }
    // A copy cut short opens, but the files past the cut are missing from it.
    if (!holdsEveryFile(*run.disc(number).iso))
        return failUnreadable(run.outputs, run.candidate.path().text());

    mask |= 1u << (number - 1);
    printDiscLine(run, number);
    planOutput(run, number);
    run.disc(number).dataEnd = run.disc(number).iso->isoEnd();
    if (number == 1 && !run.track2.found) {
        if (!scanBehindDataTrack(run.candidate, fileSize, run.disc(1).dataEnd, run.track2)) {
            return failUnreadable(run.outputs, run.candidate.path().text());
        }
        if (run.track2.found) print(Text::track2Inside);
    }
    PrintLang("\n", "\n");
    return true;
}

}  // namespace

void print(const Message& message) { PrintLang(message.english, message.french); }

bool fail(StagedOutputs& outputs, const Message& message) {
    outputs.discard();
    print(message);
    waitForEnter();
    return false;
}

bool fail(StagedOutputs& outputs, const Message& before, const String& path, const Message& after) {
    outputs.discard();
    const String shown = displayed(path);
    String english(before.english);
    english.append(shown).append(after.english);
    String french(before.french);
    french.append(shown).append(after.french);
    PrintLang(english, french);
    waitForEnter();
    return false;
}

bool failUnreadable(StagedOutputs& outputs, const String& path) {
    return fail(outputs, Text::unreadable, path, Text::pathEnd);
}

bool checkPackage(UndubRun& run) {
    const String& name = run.package.path().text();
    if (!FileBin::exists(run.package.path())) {
        return fail(run.outputs, Text::packageMissingBefore, name, Text::packageMissingAfter);
    }
    // A package that cannot be opened (another program holds it) is not one of the
    // wrong size: a player told it is invalid would fetch it again.
    const std::uint64_t size = run.package.size();
    if (errorRecord.failed()) return failUnreadable(run.outputs, name);
    if (size != packageSize) {
        return fail(run.outputs, Text::packageInvalidBefore, name, Text::packageInvalidAfter);
    }
    switch (scanPackage()) {
        case PackageScan::Intact:
            break;
        case PackageScan::Damaged:
            return fail(run.outputs, Text::packageInvalidBefore, name, Text::packageInvalidAfter);
        case PackageScan::Unreadable:
            return failUnreadable(run.outputs, name);
    }
    Platform::Resource resource;
    if (!Platform::findResource("Undub_data", Platform::kDataResourceType, resource)) {
        // The program was built without its data: nothing it could do is sound.
        return fail(run.outputs, Text::packageInvalidBefore, String("UNDUB_DATA"),
                    Text::packageInvalidAfter);
    }
    run.sources = {resource.data, resource.size, &run.package};
    return true;
}

bool findDiscs(UndubRun& run) {
    unsigned mask = 0;
    while (mask != 3) {
        if (!nextCandidate(run.candidate, run.searchFolder)) {
            if (mask != 0) PrintLang("\n", "\n");
            return fail(run.outputs, Text::discsMissing);
        }
        if (!examineCandidate(run, mask)) return false;
    }
    return true;
}

bool findSeparateTrack2(UndubRun& run) {
    switch (findTrack2File(run.candidate, run.track2)) {
        case Track2Walk::AlreadyFound:
            return true;
        case Track2Walk::Found: {
            String line = displayed(run.track2.file.text());
            line.append("\n");
            print(Text::track2File);
            PrintLang(line, line);
            return true;
        }
        case Track2Walk::Missing:
            PrintLang("\n", "\n");
            return fail(run.outputs, Text::track2Missing);
        case Track2Walk::Unreadable:
            break;
    }
    return failUnreadable(run.outputs, run.candidate.path().text());
}

void chooseCatalogue(UndubRun& run) { run.catalogue = run.us ? UndubCatalogUs : UndubCatalogFr; }

bool claimOutputs(UndubRun& run) {
    stageOutputs(run.discs, run.outputs);
    const std::vector<Dir> inputs = {run.disc(1).input, run.disc(2).input, run.track2.file,
                                     run.package.path()};
    if (const Dir* written = run.outputs.claim(inputs)) {
        return fail(run.outputs, Text::unwritable, written->text(), Text::pathEnd);
    }
    return true;
}

}  // namespace Ostrak::Undub
