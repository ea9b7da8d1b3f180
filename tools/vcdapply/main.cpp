// SPDX-License-Identifier: MIT
// vcdapply SOURCE PATCH TARGET
//
// Applies the VCDIFF patch file PATCH to SOURCE and writes TARGET, with the same
// decoder the translation programs use. Exit status 0 on success; on any failure a
// one-line message on standard error, exit status 1 (2 and the usage for a wrong
// command line). The target is left incomplete after a failure.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <span>
#include <string>

#include "patching/vcdiff_decoder.h"
#include "patching/vcdiff_run.h"
#include "tools/version.h"

namespace {

using Ostrak::VcdiffBlockOrigin;
using Ostrak::VcdiffDecoder;
using Ostrak::VcdiffStatus;

// Large chunks let the decoder use most window bodies in place.
constexpr std::size_t kChunkSize = std::size_t{1} << 20;

struct Files {
    std::ifstream source;
    std::ifstream patch;
    std::fstream target;
};

constexpr const char* usage =
    "usage: vcdapply SOURCE PATCH TARGET\n"
    "       vcdapply --help | --version\n"
    "Applies the VCDIFF patch PATCH to SOURCE and writes the result to TARGET.\n";

int failure(const std::string& message) {
    std::fprintf(stderr, "vcdapply: %s\n", message.c_str());
    return 1;
}

// Failures of the ends of a run, each with its message.
enum Failure : std::int32_t { PatchUnread = 1, TargetUnwritten = 2, BlockUnread = 3 };

class FileEnds : public Ostrak::VcdiffEnds {
public:
    explicit FileEnds(Files& files) : files_(files), chunk_(std::make_unique<char[]>(kChunkSize)) {}

    std::int32_t nextDelta(std::span<const std::uint8_t>& piece, bool& last) override {
        files_.patch.read(chunk_.get(), static_cast<std::streamsize>(kChunkSize));
        if (files_.patch.bad()) return PatchUnread;
        piece = {reinterpret_cast<const std::uint8_t*>(chunk_.get()),
                 static_cast<std::size_t>(files_.patch.gcount())};
        last = files_.patch.eof() || files_.patch.peek() == std::char_traits<char>::eof();
        return 0;
    }

    // The target is read back through the same stream it is written with.
    std::int32_t readBlock(VcdiffBlockOrigin origin, std::uint64_t start,
                           std::span<std::uint8_t> buffer, std::size_t& count) override {
        const bool fromTarget = origin == VcdiffBlockOrigin::Target;
        std::istream& from = fromTarget ? static_cast<std::istream&>(files_.target)
                                        : static_cast<std::istream&>(files_.source);
        if (fromTarget && !files_.target.flush()) return BlockUnread;
        from.clear();
        if (!from.seekg(static_cast<std::streamoff>(start))) {
            // Past the end of the file: an empty block, which the decoder reports.
            from.clear();
            return 0;
        }
        from.read(reinterpret_cast<char*>(buffer.data()),
                  static_cast<std::streamsize>(buffer.size()));
        count = static_cast<std::size_t>(from.gcount());
        if (from.bad()) return BlockUnread;
        from.clear();
        if (fromTarget && !files_.target.seekp(0, std::ios::end)) return BlockUnread;
        return 0;
    }

    std::int32_t writeWindow(std::span<const std::uint8_t> window) override {
        if (!files_.target.write(reinterpret_cast<const char*>(window.data()),
                                 static_cast<std::streamsize>(window.size())))
            return TargetUnwritten;
        return 0;
    }

private:
    Files& files_;
    std::unique_ptr<char[]> chunk_;
};

int apply(Files& files) {
    VcdiffDecoder decoder;
    FileEnds ends(files);
    const std::int32_t outcome = Ostrak::runVcdiff(decoder, ends);
    switch (outcome) {
        case 0:
            return 0;
        case PatchUnread:
            return failure("cannot read the patch file");
        case TargetUnwritten:
            return failure("cannot write the target file");
        case BlockUnread:
            return failure("cannot read the source file");
        default:
            return failure(Ostrak::vcdiffStatusText(static_cast<VcdiffStatus>(outcome)));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("vcdapply %s\n", OSTRAK_VERSION);
        return 0;
    }
    if (argc != 4) {
        std::fputs(usage, stderr);
        return 2;
    }
    Files files;
    files.source.open(argv[1], std::ios::binary);
    if (!files.source) {
        return failure(std::string("cannot open the source file ") + argv[1]);
    }
    files.patch.open(argv[2], std::ios::binary);
    if (!files.patch) {
        return failure(std::string("cannot open the patch file ") + argv[2]);
    }
    files.target.open(argv[3], std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
    if (!files.target) {
        return failure(std::string("cannot create the target file ") + argv[3]);
    }
    const int result = apply(files);
    files.target.close();
    if (result == 0 && files.target.fail()) {
        return failure("cannot write the target file");
    }
    return result;
}
