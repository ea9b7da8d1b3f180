// imagetool: the disc image library from the command line. Lists an image's file
// table, extracts files, replaces files from disk files and rebuilds the image to
// a new file with its CUE sheet, or in place.
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/console.h"
#include "core/errors.h"
#include "discimage/fileiso.h"

namespace {

using namespace Ostrak;

constexpr const char* usage =
    "Usage:\n"
    "  imagetool list IMAGE\n"
    "  imagetool extract IMAGE NAME OUTFILE\n"
    "  imagetool extract-all IMAGE FOLDER\n"
    "  imagetool rebuild IMAGE OUTIMAGE [-r NAME FILE]...\n"
    "  imagetool rebuild-in-place IMAGE [-r NAME FILE]...\n"
    "IMAGE is a raw 2352-byte image (.bin, .img) or its CUE sheet for PS1 discs;\n"
    "add --ps2 or --psp before the command for 2048-byte images.\n"
    "NAME is the file's path in the image, for example DATA\\FILE.BIN.\n";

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

Dir filePath(const char* text) {
    return Dir(text, false, kPathFile);
}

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

int rebuild(FileIso& iso, const char* target, const std::vector<std::pair<const char*, const char*>>& replacements) {
    for (const auto& [name, source] : replacements) {
        FileBin file(filePath(source));
        const std::uint64_t size = file.size();
        if (errorRecord.failed()) return fail();
        if (size > 0xFFFFFFFFu) {
            std::fprintf(stderr, "%s is too large for a file of a disc image.\n", source);
            return 1;
        }
        if (!iso.replaceFile(name, filePath(source), 0, static_cast<std::uint32_t>(size))) return fail();
    }
    if (target != nullptr && filePath(target) == Dir(iso.path(), false, kPathFile)) {
        // A rebuild reads rows after it has written earlier ones: never into its source.
        std::fputs("The new image must not be the image it is made from; use rebuild-in-place.\n", stderr);
        return 1;
    }
    const bool ok = target == nullptr
                        ? iso.rebuildInPlace()
                        : iso.rebuild(filePath(target), 0, true, 0, 100, String("\rWriting the image "),
                                      String("\rEcriture de l'image "));
    if (target != nullptr) PrintPlain("\n");
    return ok ? 0 : fail();
}

}  // namespace

int main(int argc, char** argv) {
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
    const std::string command = argv[arg];
    FileIso iso(filePath(argv[arg + 1]), kind);
    if (errorRecord.failed()) return fail();
    const int rest = argc - arg - 2;
    char** args = argv + arg + 2;
    if (command == "list" && rest == 0) return list(iso);
    if (command == "extract" && rest == 2) return extract(iso, args[0], args[1]);
    if (command == "extract-all" && rest == 1) {
        return iso.extractAll(Dir(args[0], false, kPathFolder)) ? 0 : fail();
    }
    const bool inPlace = command == "rebuild-in-place";
    if (command == "rebuild" || inPlace) {
        const int first = inPlace ? 0 : 1;
        if (rest < first || (rest - first) % 3 != 0) return usageError();
        std::vector<std::pair<const char*, const char*>> replacements;
        for (int i = first; i < rest; i += 3) {
            if (std::strcmp(args[i], "-r") != 0) return usageError();
            replacements.emplace_back(args[i + 1], args[i + 2]);
        }
        return rebuild(iso, inPlace ? nullptr : args[0], replacements);
    }
    return usageError();
}
