// SPDX-License-Identifier: MIT
// vcdapply [-f] SOURCE PATCH TARGET
//
// Applies the VCDIFF patch file PATCH to SOURCE and writes TARGET, with the same
// decoder the translation programs use. The target is written as TARGET.part beside
// it and takes its name only once complete, so a failed run leaves no target and
// keeps an earlier one. Neither TARGET nor TARGET.part may be the source or the
// patch, whatever their spelling (a link, another case under Windows): both are
// refused before anything is written. Exit status 0 on success; on any failure a
// one-line message on standard error, exit status 1 (2 and the usage for a wrong
// command line).
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "core/console.h"
#include "patching/vcdiff_decoder.h"
#include "patching/vcdiff_run.h"
#include "platform/file.h"
#include "platform/folder.h"
#include "programs/common/info_options.h"

namespace {

using Ostrak::VcdiffBlockOrigin;
using Ostrak::VcdiffDecoder;
using Ostrak::VcdiffStatus;
namespace Platform = Ostrak::Platform;

// Large chunks let the decoder use most window bodies in place.
constexpr std::size_t kChunkSize = std::size_t{1} << 20;

constexpr const char* usage =
    "usage: vcdapply [-f] SOURCE PATCH TARGET\n"
    "       vcdapply --help | --version\n"
    "Applies the VCDIFF patch PATCH to SOURCE and writes the result to TARGET.\n"
    "The target is written as TARGET.part and renamed once complete; a failed run\n"
    "leaves no target. An existing TARGET is replaced only with -f. A TARGET that is\n"
    "SOURCE or PATCH, under any name, is refused.\n"
    "Exit status: 0 done, 1 failed (the reason on standard error), 2 wrong command line.\n";

int failure(const std::string& message) {
    std::fprintf(stderr, "vcdapply: %s\n", message.c_str());
    return 1;
}

std::string shown(const std::string& path) { return Platform::displayPath(path.c_str()); }

struct Arguments {
    std::string source;
    std::string patch;
    std::string target;
    bool replace = false;
};

// An open input and its size.
struct Input {
    Platform::File file;
    std::uint64_t size = 0;

    bool open(const std::string& path, bool sequential) {
        return file.open(path.c_str(), Platform::OpenMode::Read, sequential) && file.size(size);
    }
};

struct Files {
    Input source;
    Input patch;
    Platform::File target;
    std::uint64_t written = 0;
};

// Failures of the ends of a run, each with its message.
enum Failure : std::int32_t { PatchUnread = 1, TargetUnwritten = 2, BlockUnread = 3 };

class FileEnds : public Ostrak::VcdiffEnds {
public:
    explicit FileEnds(Files& files)
        : files_(files), chunk_(std::make_unique<std::uint8_t[]>(kChunkSize)) {}

    std::int32_t nextDelta(std::span<const std::uint8_t>& piece, bool& last) override {
        const std::uint64_t left = files_.patch.size - fed_;
        const std::size_t length = left < kChunkSize ? static_cast<std::size_t>(left) : kChunkSize;
        if (length != 0 && !files_.patch.file.read(chunk_.get(), length)) return PatchUnread;
        fed_ += length;
        piece = {chunk_.get(), length};
        last = fed_ == files_.patch.size;
        return 0;
    }

    // The target is read back through the handle it is written with.
    std::int32_t readBlock(VcdiffBlockOrigin origin, std::uint64_t start,
                           std::span<std::uint8_t> buffer, std::size_t& count) override {
        const bool fromTarget = origin == VcdiffBlockOrigin::Target;
        Platform::File& from = fromTarget ? files_.target : files_.source.file;
        const std::uint64_t size = fromTarget ? files_.written : files_.source.size;
        // Past the end of the file: fewer bytes or none, which the decoder reports.
        count =
            start >= size
                ? 0
                : static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - start));
        if (count != 0 && (!from.seek(start) || !from.read(buffer.data(), count)))
            return BlockUnread;
        if (fromTarget && !files_.target.seek(files_.written)) return BlockUnread;
        return 0;
    }

    std::int32_t writeWindow(std::span<const std::uint8_t> window) override {
        if (!files_.target.write(window.data(), window.size())) return TargetUnwritten;
        files_.written += window.size();
        return 0;
    }

private:
    Files& files_;
    std::unique_ptr<std::uint8_t[]> chunk_;
    std::uint64_t fed_ = 0;
};

int apply(Files& files, const Arguments& arguments) {
    VcdiffDecoder decoder;
    FileEnds ends(files);
    const std::int32_t outcome = Ostrak::runVcdiff(decoder, ends);
    switch (outcome) {
        case 0:
            return decoder.complete() ? 0 : failure("the patch is truncated");
        case PatchUnread:
            return failure("cannot read the patch file " + shown(arguments.patch));
        case TargetUnwritten:
            return failure("cannot write the target file " + shown(arguments.target));
        case BlockUnread:
            return failure("cannot read the source file " + shown(arguments.source));
        default:
            return failure(Ostrak::vcdiffStatusText(static_cast<VcdiffStatus>(outcome)));
    }
}

// The refusal of an output path that is an input, or an empty text when none is.
std::string aliasOf(const std::string& output, const Arguments& arguments) {
    if (Platform::sameFile(output.c_str(), arguments.source.c_str())) return "the source file";
    if (Platform::sameFile(output.c_str(), arguments.patch.c_str())) return "the patch file";
    return {};
}

// Everything that refuses the run before a byte is written.
int refusal(const Arguments& arguments, const std::string& staged) {
    for (const std::string* output : {&arguments.target, &staged}) {
        const std::string input = aliasOf(*output, arguments);
        if (input.empty()) continue;
        const char* role = output == &arguments.target ? "the target " : "the work file ";
        return failure(role + shown(*output) + " is " + input +
                       " under another name; choose another target");
    }
    if (Platform::isFolder(arguments.target.c_str()))
        return failure("the target " + shown(arguments.target) + " is a folder");
    if (!arguments.replace && Platform::isFile(arguments.target.c_str()))
        return failure("the target " + shown(arguments.target) +
                       " already exists; add -f to replace it");
    return 0;
}

int run(const Arguments& arguments) {
    const std::string staged = arguments.target + ".part";
    if (const int refused = refusal(arguments, staged); refused != 0) return refused;
    Files files;
    if (!files.source.open(arguments.source, false))
        return failure("cannot open the source file " + shown(arguments.source));
    if (!files.patch.open(arguments.patch, true))
        return failure("cannot open the patch file " + shown(arguments.patch));
    if (!files.target.open(staged.c_str(), Platform::OpenMode::Truncate, false))
        return failure("cannot create the target file " + shown(staged));
    int result = apply(files, arguments);
    files.target.close();
    files.source.file.close();
    files.patch.file.close();
    if (result == 0 && !Platform::replaceFile(staged.c_str(), arguments.target.c_str()))
        result = failure("cannot give the target file its name " + shown(arguments.target));
    if (result != 0) static_cast<void>(Platform::removeFile(staged.c_str()));
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    Ostrak::setMessageMode(Ostrak::MessageMode::EnglishOnly);
    // A tool takes the option alone: anything after it is a wrong command line.
    using Ostrak::InfoOption;
    if (const InfoOption option = Ostrak::infoOption(argc, argv);
        option != InfoOption::None && argc == 2)
        return Ostrak::answerInfoOption(option, {"vcdapply", nullptr, usage});
    Arguments arguments;
    int first = 1;
    if (argc > 1 && std::strcmp(argv[1], "-f") == 0) {
        arguments.replace = true;
        first = 2;
    }
    if (argc - first != 3) {
        std::fputs(usage, stderr);
        return 2;
    }
    arguments.source = argv[first];
    arguments.patch = argv[first + 1];
    arguments.target = argv[first + 2];
    return run(arguments);
}
