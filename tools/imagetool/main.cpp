// SPDX-License-Identifier: MIT
// imagetool: the disc image library from the command line. Lists an image's file
// table, extracts files, replaces files from disk files and rebuilds the image to
// a new file with its CUE sheet, or in place; checks and regenerates the EDC and
// ECC of a raw image's data track. Exit status 0 on success, 1 on a failure or
// for bad sectors, 2 for a wrong command line.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/console.h"
#include "core/errors.h"
#include "discimage/fileiso.h"
#include "discimage/image_check.h"
#include "discimage/msf.h"
#include "discimage/sector_check.h"
#include "tools/version.h"

namespace {

using namespace Ostrak;

constexpr const char* usage =
    "Usage:\n"
    "  imagetool list IMAGE\n"
    "  imagetool verify IMAGE\n"
    "  imagetool fix-edc IMAGE\n"
    "  imagetool extract IMAGE NAME OUTFILE\n"
    "  imagetool extract-all IMAGE FOLDER\n"
    "  imagetool rebuild IMAGE OUTIMAGE [-r NAME FILE]...\n"
    "  imagetool rebuild-in-place IMAGE [-r NAME FILE]...\n"
    "  imagetool --help | --version\n"
    "IMAGE is a raw 2352-byte image (.bin, .img) or its CUE sheet for PS1 discs;\n"
    "add --ps2 or --psp before the command for 2048-byte images.\n"
    "NAME is the file's path in the image, for example DATA\\FILE.BIN.\n"
    "verify checks every sector of the data track (sync, address, mode, EDC and ECC) and\n"
    "exits with 1 when one is bad; fix-edc rewrites the EDC and ECC of the data track in\n"
    "place. Both leave the audio tracks of the CUE sheet alone; a raw image takes the\n"
    "CUE sheet of the same name beside it.\n";

// Bad sectors listed by verify and fix-edc.
constexpr std::uint32_t listedBadSectors = 20;

int fail() {
    String report = ErrorReportText(errorRecord, kLanguageEnglish);
    PrintPlain(report);
    PrintPlain("\n");
    return 1;
}

int usageError() {
    std::fputs(usage, stderr);
    return 2;
}

Dir filePath(const char* text) { return Dir(text, false, kPathFile); }

int list(FileIso& iso) {
    String listing;
    PrintPlain(iso.listFiles(listing));
    return 0;
}

int extract(FileIso& iso, const char* name, const char* target) {
    FileBin out;
    if (!iso.extractFile(out, name)) return fail();
    const std::uint32_t size = out.bufferSize();
    if (out.save(filePath(target), 0, 0, size) == 0 && size != 0) return fail();
    if (size == 0 && out.save(filePath(target)) == 0) return fail();
    return 0;
}

int rebuild(FileIso& iso, const char* target,
            const std::vector<std::pair<const char*, const char*>>& replacements) {
    for (const auto& [name, source] : replacements) {
        FileBin file(filePath(source));
        const std::uint64_t size = file.size();
        if (errorRecord.failed()) return fail();
        if (size > 0xFFFFFFFFu) {
            std::fprintf(stderr, "%s is too large for a file of a disc image.\n", source);
            return 1;
        }
        if (!iso.replaceFile(name, filePath(source), 0, static_cast<std::uint32_t>(size)))
            return fail();
    }
    if (target != nullptr && filePath(target) == Dir(iso.path(), false, kPathFile)) {
        // A rebuild reads rows after it has written earlier ones: never into its source.
        std::fputs("The new image must not be the image it is made from; use rebuild-in-place.\n",
                   stderr);
        return 1;
    }
    const bool ok = target == nullptr ? iso.rebuildInPlace()
                                      : iso.rebuild(filePath(target), 0, true, 0, 100,
                                                    String("\rWriting the image "),
                                                    String("\rEcriture de l'image "));
    if (target != nullptr) PrintPlain("\n");
    return ok ? 0 : fail();
}

void printLayout(const char* image, const ImageCheckReport& report, const char* audioNote) {
    std::printf("%s: %" PRIu32 " data sectors (%" PRIu32 " Form 1, %" PRIu32 " Form 2, %" PRIu32
                " Form 2 without EDC)",
                image, report.dataSectors, report.form1, report.form2, report.form2Bare);
    if (report.audioBytes != 0) {
        std::printf("; %" PRIu64 " bytes of audio tracks after it, %s", report.audioBytes,
                    audioNote);
    }
    std::printf(".\n");
    if (report.gapSectors != 0) {
        std::printf("The last %" PRIu32
                    " sectors of the data track are zero: a gap, not checked.\n",
                    report.gapSectors);
    }
    if (report.partialBytes != 0) {
        std::printf("The data track ends with %" PRIu32
                    " bytes of a partial sector, not checked.\n",
                    report.partialBytes);
    }
}

void printBadSectors(const ImageCheckReport& report) {
    for (const BadSector& bad : report.firstBad) {
        char msf[msfTextCapacity];
        char faults[64];
        lbaToMsfText(bad.lba, msf);
        sectorFaultText(bad.faults, faults, sizeof faults);
        std::printf("  LBA %" PRIu32 " (%s): %s\n", bad.lba, msf, faults);
    }
    if (report.badSectors > report.firstBad.size()) std::printf("  ...\n");
}

int checkFailure(ImageCheckResult result, const char* image) {
    if (result == ImageCheckResult::NotRegularFile) {
        std::fprintf(stderr, "%s or the image its CUE sheet names is not a regular file.\n", image);
        return 1;
    }
    return fail();
}

int verify(const char* image) {
    ImageCheckReport report;
    const ImageCheckResult result = verifyImage(filePath(image), listedBadSectors, report);
    if (result != ImageCheckResult::Done) return checkFailure(result, image);
    printLayout(image, report, "not checked");
    if (report.badSectors == 0) {
        std::printf("Every data sector is good.\n");
        return 0;
    }
    std::printf("%" PRIu32 " bad sectors; the first:\n", report.badSectors);
    printBadSectors(report);
    return 1;
}

int fixEdc(const char* image) {
    ImageCheckReport report;
    const ImageCheckResult result = fixImageParity(filePath(image), listedBadSectors, report);
    if (result != ImageCheckResult::Done) return checkFailure(result, image);
    printLayout(image, report, "left as they are");
    std::printf("EDC and ECC rewritten in %" PRIu32 " sectors.\n", report.changedSectors);
    if (report.badSectors == 0) return 0;
    std::printf("%" PRIu32 " sectors keep faults that fix-edc does not mend; the first:\n",
                report.badSectors);
    printBadSectors(report);
    return 1;
}

// A command's name and the counts of arguments after IMAGE it takes: exactly
// `arguments`, or with `replacements` that many plus any number of "-r NAME FILE".
struct Command {
    const char* name;
    int arguments;
    bool replacements;
    bool rawOnly;  // raw 2352-byte images only: no --ps2 or --psp
};

constexpr Command commands[] = {
    {"list", 0, false, false},
    {"extract", 2, false, false},
    {"extract-all", 1, false, false},
    {"rebuild", 1, true, false},
    {"rebuild-in-place", 0, true, false},
    {"verify", 0, false, true},
    {"fix-edc", 0, false, true},
};

const Command* findCommand(const char* name, int rest, bool raw) {
    for (const Command& command : commands) {
        if (std::strcmp(command.name, name) != 0) continue;
        const bool countOk = command.replacements
                                 ? rest >= command.arguments && (rest - command.arguments) % 3 == 0
                                 : rest == command.arguments;
        return countOk && (raw || !command.rawOnly) ? &command : nullptr;
    }
    return nullptr;
}

int replaceAndRebuild(FileIso& iso, char** args, int rest, bool inPlace) {
    const int first = inPlace ? 0 : 1;
    std::vector<std::pair<const char*, const char*>> replacements;
    for (int i = first; i < rest; i += 3) {
        if (std::strcmp(args[i], "-r") != 0) return usageError();
        replacements.emplace_back(args[i + 1], args[i + 2]);
    }
    return rebuild(iso, inPlace ? nullptr : args[0], replacements);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("imagetool %s\n", OSTRAK_VERSION);
        return 0;
    }
    int arg = 1;
    ImageKind kind = kImagePs1;
    for (; arg < argc && argv[arg][0] == '-' && argv[arg][1] == '-'; ++arg) {
        if (std::strcmp(argv[arg], "--ps2") == 0) {
            kind = kImagePs2;
        } else if (std::strcmp(argv[arg], "--psp") == 0) {
            kind = kImagePsp;
        } else {
            return usageError();
        }
    }
    if (argc - arg < 2) return usageError();
    const int rest = argc - arg - 2;
    char** args = argv + arg + 2;
    const Command* command = findCommand(argv[arg], rest, kind == kImagePs1);
    if (command == nullptr) return usageError();
    const std::string name = command->name;
    const char* image = argv[arg + 1];
    if (name == "verify") return verify(image);
    if (name == "fix-edc") return fixEdc(image);
    FileIso iso(filePath(image), kind);
    if (errorRecord.failed()) return fail();
    if (name == "list") return list(iso);
    if (name == "extract") return extract(iso, args[0], args[1]);
    if (name == "extract-all") return iso.extractAll(Dir(args[0], false, kPathFolder)) ? 0 : fail();
    return replaceAndRebuild(iso, args, rest, name == "rebuild-in-place");
}
