// SPDX-License-Identifier: MIT
// imagetool: the disc image library from the command line. Lists an image's file
// table, extracts files, replaces files from disk files and rebuilds the image to
// a new file with its CUE sheet, or in place; checks a raw image's data track and
// mends the sectors its parity proves. Results go to standard output, errors to
// standard error; exit status 0 on success, 1 on a failure or for damage found, 2
// for a wrong command line.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/console.h"
#include "core/errors.h"
#include "discimage/disc_source.h"
#include "discimage/fileiso.h"
#include "discimage/image_check.h"
#include "discimage/image_io.h"
#include "discimage/msf.h"
#include "discimage/sector_check.h"
#include "platform/file.h"
#include "programs/common/info_options.h"
#include "programs/common/staged_outputs.h"

namespace {

using namespace Ostrak;

// Printed to standard error with status 2 on any wrong command line, and given to the shared
// --help and --version handling.
constexpr const char* usage =
    "Usage:\n"
    "  imagetool list IMAGE\n"
    "  imagetool verify IMAGE\n"
    "  imagetool fix-edc IMAGE\n"
    "  imagetool [--associated] extract IMAGE NAME OUTFILE\n"
    "  imagetool extract-all IMAGE FOLDER\n"
    "  imagetool rebuild IMAGE OUTIMAGE [-r NAME FILE]...\n"
    "  imagetool rebuild-in-place IMAGE [-r NAME FILE]...\n"
    "  imagetool --help | --version\n"
    "IMAGE is a raw 2352-byte image (.bin, .img) or its CUE sheet for PS1 discs;\n"
    "add --ps2 or --psp before the command for 2048-byte images. list, extract and\n"
    "extract-all also read a CHD image (known by its content, whatever its name).\n"
    "NAME is the file's path in the image, for example DATA\\FILE.BIN. A name means the\n"
    "main file; add --associated before extract for the associated file recorded under\n"
    "the same name (listed with \"(Associated)\").\n"
    "rebuild writes OUTIMAGE and its CUE sheet (OUTIMAGE with the extension .cue) in the\n"
    "folder ~new.tmp beside them and gives them their names once complete. The audio\n"
    "track files that the CUE sheet of IMAGE names on FILE lines are copied beside\n"
    "OUTIMAGE, unless they are already there, so that the new sheet opens from its folder.\n"
    "No output may be an input under any name: the image, its CUE sheet, a track file or\n"
    "a replacement file.\n"
    "verify checks every sector of the data track (sync, address, mode, both subheader\n"
    "copies, EDC and ECC), that the track holds the whole volume and that the files of\n"
    "the CUE sheet are there. fix-edc mends in place the sectors whose EDC or ECC is\n"
    "wrong, only where the result is proven: one wrong byte per code word is restored\n"
    "from the sector's P and Q parity, a subheader copy from the other one, each checked\n"
    "by the EDC; new EDC and ECC are given only to sectors whose data the EDC checks.\n"
    "Every other sector is left as it is. Both leave the audio tracks alone; a raw image\n"
    "takes the CUE sheet of the same name beside it.\n"
    "Exit status: 0 done (verify, fix-edc: the image is sound), 1 failed or damage left\n"
    "(the reasons on standard error), 2 wrong command line.\n";

// Bad sectors listed by verify and fix-edc.
constexpr std::uint32_t listedBadSectors = 20;

// Every path a message names is shown as Platform::displayPath renders it.
std::string shown(const char* path) { return Platform::displayPath(path); }
std::string shown(const Dir& path) { return shown(path.c_str()); }

// Returns 1 so a caller can return the failure straight away as its exit status.
int failWith(const std::string& message) {
    std::fprintf(stderr, "imagetool: %s\n", message.c_str());
    return 1;
}

// The error record's report on standard error, its file as the system writes it.
int fail() {
    // The report's first mention of the record's file is swapped for its displayed form; an empty
    // file name is skipped, since find would match it at position 0.
    std::string report = ErrorReportText(errorRecord, kLanguageEnglish).c_str();
    const std::string file = errorRecord.file.c_str();
    if (const std::size_t at = file.empty() ? std::string::npos : report.find(file);
        at != std::string::npos) {
        report.replace(at, file.size(), shown(file.c_str()));
    }
    std::fprintf(stderr, "%s\n", report.c_str());
    return 1;
}

// Status 2 tells a wrong command line apart from a failed command.
int usageError() {
    std::fputs(usage, stderr);
    return 2;
}

// A command-line path taken as a file, not a folder.
Dir filePath(const char* text) { return Dir(text, false, kPathFile); }

// A file the command reads, and what it is to the user.
struct Input {
    Dir path;
    // Completes "the output X is ..." in refusals, for example "the image's data file".
    const char* role;
};

// The audio track files the CUE sheet names after its data file.
struct TrackFile {
    Dir path;
    CueFileLine line;  // in the image's stored CUE text
};

// Only an image named by its CUE sheet (extension cue in any case) has track files: each FILE line
// of the stored sheet, resolved against the image's path. A raw image yields none.
std::vector<TrackFile> trackFiles(FileIso& iso, const Dir& image) {
    std::vector<TrackFile> files;
    String extension = image.fileExtension();
    extension.toLower();
    if (extension != "cue") return files;
    for (const CueFileLine& line : listCueFiles(iso.cueText()))
        files.push_back({FileIso::cueFilePath(image, line.name), line});
    return files;
}

// The files a command on iso reads or must keep: the image as named, its data file,
// its track files and the replacements.
std::vector<Input> commandInputs(FileIso& iso, const Dir& image,
                                 const std::vector<std::pair<const char*, const char*>>& replaced) {
    // Both the image as named and the file iso reads are listed: for a CUE sheet they differ, and
    // an output may be neither.
    std::vector<Input> inputs = {{image, "the image"},
                                 {Dir(iso.path(), false, kPathFile), "the image's data file"}};
    for (const TrackFile& track : trackFiles(iso, image))
        inputs.push_back({track.path, "a track file of the image's CUE sheet"});
    for (const auto& [name, source] : replaced)
        inputs.push_back({filePath(source), "a replacement file"});
    return inputs;
}

// Matches with Platform::sameFile rather than by text, so another name for an input is still
// caught; nullptr when no input matches.
const Input* inputAt(const Dir& path, const std::vector<Input>& inputs) {
    for (const Input& input : inputs) {
        if (Platform::sameFile(path.c_str(), input.path.c_str())) return &input;
    }
    return nullptr;
}

// With no input known, the message falls back to "an input".
int refuseOutput(const Dir& output, const Input* input) {
    return failWith("the output " + shown(output) + " is " +
                    (input != nullptr ? input->role : "an input") +
                    " under another name; choose another output");
}

// Claims the outputs; on a clash, the refusal that names the input.
bool claimOutputs(StagedOutputs& outputs, const std::vector<Input>& inputs, int& status) {
    // claim checks every output against all input paths and returns the first clash, or nullptr
    // when there is none.
    std::vector<Dir> paths;
    paths.reserve(inputs.size());
    for (const Input& input : inputs) paths.push_back(input.path);
    const Dir* clash = outputs.claim(paths);
    if (clash == nullptr) return true;
    const Input* input = inputAt(*clash, inputs);
    // When the final path matches no input, the clash lies with its staged path, so that is tried
    // to name the input.
    if (input == nullptr) input = inputAt(StagedOutputs::staged(*clash), inputs);
    status = refuseOutput(*clash, input);
    return false;
}

// On failure, `failed` receives the output that could not take its name.
int commitOutputs(StagedOutputs& outputs) {
    Dir failed;
    if (outputs.commit(failed)) return 0;
    return failWith("cannot give the output " + shown(failed) + " its name");
}

int list(FileIso& iso) {
    String listing;
    // The listing is printed as iso builds it; list never fails once the image is open.
    PrintPlain(iso.listFiles(listing));
    return 0;
}

// associated: name means the associated file recorded under it, not the main file.
int extract(FileIso& iso, const Dir& image, const char* name, const char* target, bool associated) {
    // The file is read whole into `out` before any output is claimed, so a missing name or failed
    // read writes nothing; an associated file is found by its row first, because its name is also
    // its main file's.
    FileBin out;
    std::uint32_t row = 0;
    if (associated && !iso.associatedFile(name, row)) {
        return failWith(std::string("no associated file ") + name + " in the image");
    }
    if (associated ? !iso.extractFile(out, row) : !iso.extractFile(out, name)) return fail();
    StagedOutputs outputs;
    // The file is written to a staged path and takes its final name only on commit.
    const Dir staged = outputs.add(filePath(target));
    int status = 0;
    // Extract has no replacements, so the inputs are the image, its data file and its track files.
    if (!claimOutputs(outputs, commandInputs(iso, image, {}), status)) return status;
    if (!writeWhole(out, staged)) return fail();
    return commitOutputs(outputs);
}

// A file of the volume's table under folder.
Dir underFolder(const Dir& folder, const Dir& entry) {
    // The folder is reread as a folder before the entry's relative path is appended to its text.
    String joined = Dir(folder.text(), false, kPathFolder).text();
    return Dir(joined.append(entry.text()), false, kPathFile);
}

// Every file goes first into FOLDER\~new.tmp and takes its place once all are written,
// so a failure leaves the files of an earlier run as they were.
int extractAll(FileIso& iso, const Dir& image, const char* target) {
    const Dir folder(target, false, kPathFolder);
    String stagingText = folder.text();
    // The staging folder lies inside the target folder and is named by stagingFolderName.
    const Dir staging(stagingText.append(stagingFolderName), false, kPathFolder);
    const std::vector<Input> inputs = commandInputs(iso, image, {});
    std::vector<std::pair<Dir, Dir>> moves;  // staged, final
    // Each ordinary main file's staged and final paths are checked against the inputs before
    // anything is written, so a refusal leaves the target folder untouched.
    for (std::uint32_t i = 0; i < iso.entryCount(); ++i) {
        // The files the library writes: an associated file would take its main file's name.
        if (!iso.entry(i).isOrdinary() || iso.entry(i).isAssociated != 0) continue;
        moves.emplace_back(underFolder(staging, iso.entry(i).path),
                           underFolder(folder, iso.entry(i).path));
        for (const Dir& output : {moves.back().first, moves.back().second}) {
            if (const Input* input = inputAt(output, inputs)) return refuseOutput(output, input);
        }
    }
    // The library's error is kept as the status; deleting the staging folder only clears the
    // partial files, and its own result is ignored.
    if (!iso.extractAll(staging)) {
        const int status = fail();
        static_cast<void>(FileBin::deleteFolder(staging));
        return status;
    }
    // Each final folder is created, then the staged file replaces any file already there under the
    // final name.
    for (const auto& [staged, final] : moves) {
        if (!FileBin::makeFolders(final) || !Platform::replaceFile(staged.c_str(), final.c_str())) {
            static_cast<void>(FileBin::deleteFolder(staging));
            return failWith("cannot give the output " + shown(final) + " its name");
        }
    }
    static_cast<void>(FileBin::deleteFolder(staging));
    return 0;
}

// Each replacement's size is read from disk, refused above 0xFFFFFFFF since the library takes a
// 32-bit length, then recorded on iso; the first failure stops, with the earlier replacements
// already recorded.
bool planReplacements(FileIso& iso,
                      const std::vector<std::pair<const char*, const char*>>& replacements,
                      int& status) {
    for (const auto& [name, source] : replacements) {
        std::uint64_t size = 0;
        if (!imageSize(filePath(source), size)) {
            status = fail();
            return false;
        }
        if (size > 0xFFFFFFFFu) {
            status = failWith(shown(source) + " is too large for a file of a disc image");
            return false;
        }
        if (!iso.replaceFile(name, filePath(source), 0, static_cast<std::uint32_t>(size))) {
            status = fail();
            return false;
        }
    }
    return true;
}

// Each track file goes beside the new image under its own file name, unless it is
// already there; the new sheet names it so. Two files under one name, or a track
// file named like the new image or its sheet, cannot: refused.
struct TrackCopy {
    Dir from;
    Dir staged;
};

// Lower-cased so that names beside the new image compare without regard to case.
String lowerName(const Dir& path) {
    String name = path.fileNamePart().text();
    name.toLower();
    return name;
}

// The new image and its sheet take their names first. A track named like one of them, or like
// another track that is a different file, is refused; a second FILE line for the same file reuses
// the first copy. A track is copied only when it is not already the file beside the new image, and
// its sheet line is rewritten to the bare name, so "..\audio\t2.bin" becomes "t2.bin".
bool planTrackCopies(FileIso& iso, const Dir& image, const Dir& out, StagedOutputs& outputs,
                     std::vector<TrackCopy>& copies, int& status) {
    const std::vector<TrackFile> tracks = trackFiles(iso, image);
    // Names beside the new image and the file each stands for (nullptr: the image's own).
    std::vector<std::pair<String, const Dir*>> taken = {
        {lowerName(out), nullptr}, {lowerName(FileIso::cueSheetPath(out)), nullptr}};
    // Last first, so that renaming one line leaves the offsets of the earlier ones.
    for (auto track = tracks.rbegin(); track != tracks.rend(); ++track) {
        // The name keeps its case; only comparisons use the lowered form.
        const String name = track->path.fileNamePart().text();
        bool known = false;
        for (const auto& [other, source] : taken) {
            if (!(other == lowerName(track->path))) continue;
            if (source == nullptr || !Platform::sameFile(source->c_str(), track->path.c_str())) {
                status = failWith("the track file " + shown(track->path) + " cannot go beside " +
                                  shown(out) + ": the name " + name.c_str() + " is taken there");
                return false;
            }
            known = true;
        }
        Dir beside = out;
        beside.setFileName(name);
        if (!known) {
            taken.emplace_back(lowerName(track->path), &track->path);
            if (!Platform::sameFile(beside.c_str(), track->path.c_str()))
                copies.push_back({track->path, outputs.add(beside)});
        }
        // The sheet text is edited in place; working from the last line backward keeps the stored
        // offsets of the lines not yet handled valid.
        if (!(track->line.name == name)) {
            std::int64_t delta = 0;
            iso.cueText().replace(track->line.nameStart, track->line.nameLength, name, 0,
                                  name.size(), delta);
        }
    }
    return true;
}

// Each track is copied whole, from offset 0, to its staged path; the first failure stops and
// returns false.
bool copyTracks(const std::vector<TrackCopy>& copies) {
    for (const TrackCopy& copy : copies) {
        std::uint64_t size = 0;
        if (!imageSize(copy.from, size) || !copyImage(copy.from, 0, copy.staged, 0, size))
            return false;
    }
    return true;
}

int rebuild(FileIso& iso, const Dir& image, const char* target,
            const std::vector<std::pair<const char*, const char*>>& replacements) {
    int status = 0;
    // The inputs are gathered before planTrackCopies rewrites the sheet's FILE lines, while the
    // track paths still resolve to the files the image names.
    const std::vector<Input> inputs = commandInputs(iso, image, replacements);
    if (!planReplacements(iso, replacements, status)) return status;
    const Dir out = filePath(target);
    String extension = out.fileExtension();
    extension.toLower();
    // The sheet's name is the image's name with the extension cue, so an image already ending in
    // cue would share it with its sheet.
    if (extension == "cue") {
        return failWith("the new image " + shown(out) +
                        " may not have the extension .cue: its CUE sheet takes that name");
    }
    // The new image and its sheet first: a track file under their names is one of them.
    for (const Dir& output : {out, FileIso::cueSheetPath(out)}) {
        if (const Input* input = inputAt(output, inputs)) return refuseOutput(output, input);
    }
    StagedOutputs outputs;
    // The image is written to this staged path; its final name comes only at commit.
    const Dir staged = outputs.add(out);
    // Only a raw PS1 image gets a CUE sheet.
    if (iso.kind() == kImagePs1) outputs.add(FileIso::cueSheetPath(out));
    std::vector<TrackCopy> copies;
    if (!planTrackCopies(iso, image, out, outputs, copies, status)) return status;
    // Claimed after every output is added, so the track copies are checked against the inputs too.
    if (!claimOutputs(outputs, inputs, status)) return status;
    // The image is written to its staged path with English and French progress prefixes; the
    // newline after ends the progress line.
    const bool written = iso.rebuild(staged, 0, true, 0, 100, String("\rWriting the image "),
                                     String("\rEcriture de l'image "));
    PrintPlain("\n");
    // Track files are copied only once the image is written, and commit follows only when both
    // succeed.
    if (!written || !copyTracks(copies)) return fail();
    return commitOutputs(outputs);
}

// In place, the data file and its sheet are rewritten: no replacement may be either.
int rebuildInPlace(FileIso& iso, const Dir& image,
                   const std::vector<std::pair<const char*, const char*>>& replacements) {
    // The data file and the sheet named after it are what rebuildInPlace rewrites, so a
    // replacement read from either is refused before anything changes.
    const Dir data(iso.path(), false, kPathFile);
    const std::vector<Input> written = {{image, "the image"},
                                        {data, "the image's data file"},
                                        {FileIso::cueSheetPath(data), "the image's CUE sheet"}};
    for (const auto& [name, source] : replacements) {
        if (const Input* input = inputAt(filePath(source), written)) {
            return failWith("the replacement file " + shown(source) + " is " + input->role +
                            ", which rebuild-in-place rewrites");
        }
    }
    int status = 0;
    if (!planReplacements(iso, replacements, status)) return status;
    // Replacements are recorded on iso first; the image is rewritten only if all of them were
    // accepted.
    return iso.rebuildInPlace() ? 0 : fail();
}

// One summary line: data sector counts by form, then any bytes after the data track, described by
// whether a CUE sheet names them as tracks.
void printLayout(const char* image, const ImageCheckReport& report, const char* audioNote) {
    std::printf("%s: %" PRIu32 " data sectors (%" PRIu32 " Form 1, %" PRIu32 " Form 2, %" PRIu32
                " Form 2 without EDC)",
                shown(image).c_str(), report.dataSectors, report.form1, report.form2,
                report.form2Bare);
    if (report.audioBytes != 0 && report.fromSheet) {
        std::printf("; %" PRIu64 " bytes of audio tracks after it, %s", report.audioBytes,
                    audioNote);
    } else if (report.audioBytes != 0) {
        std::printf("; %" PRIu64 " bytes after it that no CUE sheet names as tracks, %s",
                    report.audioBytes, audioNote);
    }
    std::printf(".\n");
    // Zero sectors past the volume's end are counted apart as a gap and were not checked.
    if (report.gapSectors != 0) {
        std::printf("The last %" PRIu32
                    " sectors of the data track, past the end of its volume, are zero: a gap, "
                    "not checked.\n",
                    report.gapSectors);
    }
}

// Each listed sector shows its LBA, its MSF time and its faults; "..." follows when the total
// exceeds the listed ones, which verify and fix-edc limit to listedBadSectors.
void printSectors(const std::vector<BadSector>& sectors, std::uint32_t total) {
    for (const BadSector& bad : sectors) {
        char msf[msfTextCapacity];
        char faults[64];
        lbaToMsfText(bad.lba, msf);
        sectorFaultText(bad.faults, faults, sizeof faults);
        std::printf("  LBA %" PRIu32 " (%s): %s\n", bad.lba, msf, faults);
    }
    if (total > sectors.size()) std::printf("  ...\n");
}

// What is wrong besides single sectors, on standard error; true when something is.
bool reportMissing(const ImageCheckReport& report) {
    // Each problem gets its own line on standard error; the result is true when any was found.
    if (report.partialBytes != 0) {
        failWith("the data track ends with " + std::to_string(report.partialBytes) +
                 " bytes of a partial sector: the image is cut short");
    }
    if (report.missingSectors != 0) {
        failWith("the data track holds " + std::to_string(report.dataSectors) +
                 " sectors but its volume spans " + std::to_string(report.volumeSectors) + ": " +
                 std::to_string(report.missingSectors) + " sectors are missing");
    }
    for (const TrackFileFault& file : report.trackFiles) {
        const std::string path = shown(file.path.c_str());
        if (file.missing) {
            failWith("the CUE sheet names " + path + ", which is missing");
        } else {
            failWith("the CUE sheet needs " + std::to_string(file.needed) + " bytes of " + path +
                     ", which holds " + std::to_string(file.size));
        }
    }
    return report.partialBytes != 0 || report.missingSectors != 0 || !report.trackFiles.empty();
}

// Only a non-regular file gets its own message; every other result is reported from the error
// record.
int checkFailure(ImageCheckResult result, const char* image) {
    if (result == ImageCheckResult::NotRegularFile) {
        return failWith(shown(image) + " or the image its CUE sheet names is not a regular file");
    }
    return fail();
}

// The status comes from imageIsSound, so missing sectors or track files fail verify even when
// every sector present is good.
int verify(const char* image) {
    ImageCheckReport report;
    const ImageCheckResult result = verifyImage(filePath(image), listedBadSectors, report);
    if (result != ImageCheckResult::Done) return checkFailure(result, image);
    // The audio tracks are reported but not checked.
    printLayout(image, report, "not checked");
    if (report.badSectors == 0) {
        std::printf("Every data sector is good.\n");
    } else {
        std::printf("%" PRIu32 " bad sectors; the first:\n", report.badSectors);
        printSectors(report.firstBad, report.badSectors);
    }
    reportMissing(report);
    return imageIsSound(report) ? 0 : 1;
}

// The image is mended in place; its status also comes from imageIsSound, so faults left behind
// still give 1.
int fixEdc(const char* image) {
    ImageCheckReport report;
    const ImageCheckResult result = fixImageParity(filePath(image), listedBadSectors, report);
    if (result != ImageCheckResult::Done) return checkFailure(result, image);
    printLayout(image, report, "left as they are");
    // Both kinds of mended sectors are listed together, from firstMended.
    const std::uint32_t mended = report.correctedSectors + report.reparitySectors;
    std::printf("%" PRIu32 " sectors corrected from their parity or subheader copy, %" PRIu32
                " given new EDC and ECC after their EDC checked their data",
                report.correctedSectors, report.reparitySectors);
    if (mended != 0) {
        std::printf("; the first, with the faults they had:\n");
        printSectors(report.firstMended, mended);
    } else {
        std::printf(".\n");
    }
    if (report.badSectors != 0) {
        std::printf("%" PRIu32 " sectors keep faults and were left as they are; the first:\n",
                    report.badSectors);
        printSectors(report.firstBad, report.badSectors);
        // refusedSectors counts the faulty sectors whose EDC or ECC nothing proves right, among
        // those left as they are.
        failWith(std::to_string(report.badSectors) + " sectors keep faults (" +
                 std::to_string(report.refusedSectors) +
                 " with an EDC or ECC that nothing proves right)");
    }
    reportMissing(report);
    return imageIsSound(report) ? 0 : 1;
}

// A command's name and the counts of arguments after IMAGE it takes: exactly
// `arguments`, or with `replacements` that many plus any number of "-r NAME FILE".
struct Command {
    const char* name;
    int arguments;
    bool replacements;
    bool rawOnly;  // raw 2352-byte images only: no --ps2 or --psp
};

// findCommand scans this table in order and stops at the first matching name.
constexpr Command commands[] = {
    {"list", 0, false, false},
    {"extract", 2, false, false},
    {"extract-all", 1, false, false},
    {"rebuild", 1, true, false},
    {"rebuild-in-place", 0, true, false},
    {"verify", 0, false, true},
    {"fix-edc", 0, false, true},
};

// rest counts the arguments after IMAGE. For rebuild (1 argument, replacements), "rebuild IMG OUT
// -r A B" gives rest 4: 4 >= 1 and 3 % 3 == 0, so it matches, while rest 3 leaves 2 and fails. A
// raw-only command with --ps2 or --psp also gives nullptr.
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

// For rebuild, args[0] is OUTIMAGE, so the triples start at 1; findCommand has already made their
// count a multiple of 3, so args[i + 2] is always in range.
int replaceAndRebuild(FileIso& iso, const Dir& image, char** args, int rest, bool inPlace) {
    const int first = inPlace ? 0 : 1;
    std::vector<std::pair<const char*, const char*>> replacements;
    for (int i = first; i < rest; i += 3) {
        if (std::strcmp(args[i], "-r") != 0) return usageError();
        replacements.emplace_back(args[i + 1], args[i + 2]);
    }
    return inPlace ? rebuildInPlace(iso, image, replacements)
                   : rebuild(iso, image, args[0], replacements);
}

}  // namespace

int main(int argc, char** argv) {
    // Messages come in English only.
    setMessageMode(MessageMode::EnglishOnly);
    // A tool takes the option alone: anything after it is a wrong command line.
    if (const InfoOption option = infoOption(argc, argv); option != InfoOption::None && argc == 2)
        return answerInfoOption(option, {"imagetool", nullptr, usage});
    int arg = 1;
    ImageKind kind = kImagePs1;
    bool associated = false;
    // Options starting with "--" come before the command, in any order; any other one, --help
    // after another option included, is a wrong command line.
    for (; arg < argc && argv[arg][0] == '-' && argv[arg][1] == '-'; ++arg) {
        if (std::strcmp(argv[arg], "--ps2") == 0) {
            kind = kImagePs2;
        } else if (std::strcmp(argv[arg], "--psp") == 0) {
            kind = kImagePsp;
        } else if (std::strcmp(argv[arg], "--associated") == 0) {
            associated = true;
        } else {
            return usageError();
        }
    }
    // A command and IMAGE are both required.
    if (argc - arg < 2) return usageError();
    const int rest = argc - arg - 2;
    char** args = argv + arg + 2;
    const Command* command = findCommand(argv[arg], rest, kind == kImagePs1);
    if (command == nullptr) return usageError();
    const std::string name = command->name;
    // --associated belongs to extract alone.
    if (associated && name != "extract") return usageError();
    const char* image = argv[arg + 1];
    const Dir imagePath = filePath(image);
    // A CHD image is known by its content; for any other image the result is nullptr, and a
    // failure to read it is reported from the error record.
    std::unique_ptr<ImageSource> compressed = openCompressedDisc(imagePath);
    if (errorRecord.failed()) return fail();
    if (compressed != nullptr && name != "list" && name != "extract" && name != "extract-all")
        return failWith(name + " does not take a CHD image; list, extract and extract-all do");
    // verify and fix-edc work on the file by its path, without opening it as a volume.
    if (name == "verify") return verify(image);
    if (name == "fix-edc") return fixEdc(image);
    FileIso iso =
        compressed != nullptr ? FileIso(std::move(compressed), kind) : FileIso(imagePath, kind);
    // Opening the volume may fail, for example on a file that holds no readable volume; the error
    // record tells.
    if (errorRecord.failed()) return fail();
    if (name == "list") return list(iso);
    if (name == "extract") return extract(iso, imagePath, args[0], args[1], associated);
    if (name == "extract-all") return extractAll(iso, imagePath, args[0]);
    // Only rebuild and rebuild-in-place remain once the other names are handled.
    return replaceAndRebuild(iso, imagePath, args, rest, name == "rebuild-in-place");
}
