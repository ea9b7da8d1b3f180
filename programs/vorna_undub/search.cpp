// The package check, the search for the two discs (same version, either the US
// release or the French-patched one) and for the track-2 audio, and the choice of
// the catalogue.
#include <cstdint>

#include "core/console.h"
#include "core/errors.h"
#include "core/string.h"
#include "platform/console.h"
#include "platform/resource.h"
#include "programs/vorna_undub/undub_run.h"

namespace Ostrak::Undub {

namespace {

// Byte offsets in a raw image. Sector 16 x 2352 + 24 + 40: the primary volume
// descriptor's volume identifier. Sector 22 x 2352 + 24 + 342: the extent location
// of the boot executable's record at byte 340 of the root directory.
constexpr std::uint64_t volumeIdOffset = 37696;
constexpr std::uint32_t volumeIdSize = 32;
constexpr std::uint64_t smallestCandidate = volumeIdOffset + volumeIdSize;
constexpr std::uint64_t bootExtentOffset = 52110;
// Offsets from the executable's first raw sector E: its EDC field (ECMA-130, after
// 24 header bytes and 2048 bytes of user data), and the French version's two tags.
constexpr std::uint64_t sectorEdcOffset = 2072;
constexpr std::uint64_t frenchTextTagOffset = 776440;
constexpr std::uint32_t frenchTextTagSize = 7;
constexpr const char* frenchTextTag = "Actuel";
constexpr std::uint64_t frenchWordTagOffset = 740592;
constexpr std::uint32_t frenchWordTag = 0x019200ED;

constexpr const char* volumeIds[2] = {"VORNA_THE_GLASS_TIDE_LEGEND_1   ",
                                      "VORNA_THE_GLASS_TIDE_LEGEND_2   "};

// Inside a combined image the scan for track 2 starts 150 sectors after the data
// track; the audio starts at the first non-zero little-endian word, the marker.
constexpr std::uint64_t track2Gap = 352800;
constexpr std::uint32_t track2Marker = 0xFFDCFFDD;

enum class Verdict { Skip, Accept, ReadFailed };

bool readAt(UndubRun& run, std::uint64_t filePos, std::uint32_t length) {
    return run.candidate.load(filePos, length) != 0 && run.candidate.bufferSize() == length;
}

// The disc number (1 or 2) whose volume identifier the candidate carries and that
// is not accepted yet, or 0.
int volumeIdentity(const UndubRun& run, unsigned mask) {
    const String id = run.candidate.textAt(0, volumeIdSize);
    for (int number = 1; number <= 2; ++number) {
        if (id == volumeIds[number - 1] && (mask & (1u << (number - 1))) == 0) return number;
    }
    return 0;
}

// The release test: the US disc carries the known EDC on the executable's first
// sector, a French-patched disc the two version tags. A disc of the other version
// than the one accepted first is skipped.
Verdict versionTest(UndubRun& run, std::uint64_t fileSize, unsigned mask) {
    if (fileSize <= bootExtentOffset + 3) return Verdict::Skip;
    if (!readAt(run, bootExtentOffset, 4)) return Verdict::ReadFailed;
    const std::uint64_t e = std::uint64_t{run.candidate.getU32LE(0)} * rawSectorSize;
    if (fileSize < e + sectorEdcOffset + 4) return Verdict::Skip;
    if (!readAt(run, e + sectorEdcOffset, 4)) return Verdict::ReadFailed;
    if (run.candidate.getU32LE(0) == usBootExecutableEdc) {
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

// Position of the first non-zero little-endian word of the candidate's buffer when
// that word is the track-2 marker.
bool findTrack2Marker(const UndubRun& run, std::uint32_t& position) {
    const std::uint32_t end = run.candidate.bufferSize() & ~3u;
    for (std::uint32_t pos = 0; pos < end; pos += 4) {
        const std::uint32_t word = run.candidate.getU32LE(pos);
        if (word != 0) {
            position = pos;
            return word == track2Marker;
        }
    }
    return false;
}

// Track 2 behind disc 1's data track in the same file; false on a read failure.
bool scanCombinedImage(UndubRun& run, std::uint64_t fileSize) {
    const std::uint64_t start = run.disc(1).dataEnd + track2Gap;
    if (fileSize < start + track2Size) return true;
    if (!readAt(run, start, track2Size)) return false;
    std::uint32_t position = 0;
    if (findTrack2Marker(run, position)) {
        run.track2 = {run.candidate.path(), start + position, true};
        print(Text::track2Inside);
    }
    run.candidate.clear();
    return true;
}

bool openDisc(UndubRun& run, int number) {
    Disc& disc = run.disc(number);
    disc.input = run.candidate.path();
    disc.iso.reset();
    disc.iso = std::make_unique<FileIso>(disc.input, kImagePs1, nullptr, 0, 0, false, nullptr, true);
    if (errorRecord.failed()) {
        errorRecord.succeed();
        return false;
    }
    return true;
}

void printDiscLine(const UndubRun& run, int number) {
    String line("CD");
    line.append(number);
    PrintLang(line, line);
    print(Text::discFound);
    PrintLang(run.candidate.path().text(), run.candidate.path().text());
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
    if (errorRecord.failed()) return failUnreadable(run.candidate.path().text());
    if (fileSize < smallestCandidate) return true;
    if (!readAt(run, volumeIdOffset, volumeIdSize)) return failUnreadable(run.candidate.path().text());
    const int number = volumeIdentity(run, mask);
    if (number == 0) return true;
    const bool usBefore = run.us;
    const Verdict verdict = versionTest(run, fileSize, mask);
    if (verdict == Verdict::ReadFailed) return failUnreadable(run.candidate.path().text());
    if (verdict == Verdict::Skip) return true;
    if (!openDisc(run, number)) {
        if (mask == 0) run.us = usBefore;
        return true;
    }

    mask |= 1u << (number - 1);
    printDiscLine(run, number);
    planOutput(run, number);
    run.disc(number).dataEnd = run.disc(number).iso->isoEnd();
    if (number == 1 && !run.track2.found && !scanCombinedImage(run, fileSize)) {
        return failUnreadable(run.candidate.path().text());
    }
    PrintLang("\n", "\n");
    return true;
}

}  // namespace

void waitForEnter() { Platform::consoleReadChar(); }

void print(const Message& message) { PrintLang(message.english, message.french); }

bool fail(const Message& message) {
    print(message);
    waitForEnter();
    return false;
}

bool fail(const Message& before, const String& path, const Message& after) {
    String english(before.english);
    english.append(path).append(after.english);
    String french(before.french);
    french.append(path).append(after.french);
    PrintLang(english, french);
    waitForEnter();
    return false;
}

bool failUnreadable(const String& path) { return fail(Text::unreadable, path, Text::pathEnd); }

bool checkPackage(UndubRun& run) {
    const String& name = run.package.path().text();
    if (!FileBin::exists(run.package.path())) {
        return fail(Text::packageMissingBefore, name, Text::packageMissingAfter);
    }
    if (run.package.size() != packageSize) {
        return fail(Text::packageInvalidBefore, name, Text::packageInvalidAfter);
    }
    Platform::Resource resource;
    if (!Platform::findResource("Undub_data", Platform::kDataResourceType, resource)) {
        // The program was built without its data: nothing it could do is sound.
        return fail(Text::packageInvalidBefore, String("UNDUB_DATA"), Text::packageInvalidAfter);
    }
    run.sources = {resource.data, resource.size, &run.package};
    return true;
}

bool findDiscs(UndubRun& run) {
    unsigned mask = 0;
    while (mask != 3) {
        if (!run.candidate.findNext("*", kFoundAsGiven, run.searchFolder, true)) {
            if (mask != 0) PrintLang("\n", "\n");
            return fail(Text::discsMissing);
        }
        if (!examineCandidate(run, mask)) return false;
    }
    return true;
}

bool findSeparateTrack2(UndubRun& run) {
    run.candidate.resetSearch();
    while (!run.track2.found) {
        if (!run.candidate.findNext("*", kFoundAsGiven, nullptr, true)) {
            PrintLang("\n", "\n");
            return fail(Text::track2Missing);
        }
        const std::uint64_t fileSize = run.candidate.size();
        if (errorRecord.failed()) return failUnreadable(run.candidate.path().text());
        if (fileSize < track2Size) continue;
        if (!readAt(run, 0, track2Size)) return failUnreadable(run.candidate.path().text());
        std::uint32_t position = 0;
        if (findTrack2Marker(run, position)) {
            run.track2 = {run.candidate.path(), position, true};
            String line(run.candidate.path().text());
            line.append("\n");
            print(Text::track2File);
            PrintLang(line, line);
        }
    }
    run.candidate.clear();
    return true;
}

void chooseCatalogue(UndubRun& run) { run.catalogue = run.us ? UndubCatalogUs : UndubCatalogFr; }

}  // namespace Ostrak::Undub
