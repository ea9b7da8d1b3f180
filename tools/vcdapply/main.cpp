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
#include <string>

#include "patching/vcdiff_decoder.h"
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

// Reads one block of the source, or of the target written so far, for the decoder.
bool loadBlock(Files& files, VcdiffDecoder& decoder) {
    const auto request = decoder.blockRequest();
    const auto buffer = decoder.blockBuffer();
    const auto position = static_cast<std::streamoff>(request.number * VcdiffDecoder::kBlockSize);
    std::istream& from = request.origin == VcdiffBlockOrigin::Source
                             ? static_cast<std::istream&>(files.source)
                             : static_cast<std::istream&>(files.target);
    if (request.origin == VcdiffBlockOrigin::Target && !files.target.flush()) {
        return false;
    }
    from.clear();
    if (!from.seekg(position)) {
        // Past the end of the file: an empty block, which the decoder reports.
        from.clear();
        decoder.blockLoaded(0);
        return true;
    }
    from.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
    const auto count = static_cast<std::size_t>(from.gcount());
    if (from.bad()) {
        return false;
    }
    from.clear();
    if (request.origin == VcdiffBlockOrigin::Target && !files.target.seekp(0, std::ios::end)) {
        return false;
    }
    decoder.blockLoaded(count);
    return true;
}

int apply(Files& files) {
    VcdiffDecoder decoder;
    const auto chunk = std::make_unique<char[]>(kChunkSize);
    bool flushed = false;
    for (;;) {
        const VcdiffStatus status = decoder.decode();
        switch (status) {
            case VcdiffStatus::InputNeeded: {
                if (flushed) {
                    return 0;
                }
                files.patch.read(chunk.get(), static_cast<std::streamsize>(kChunkSize));
                if (files.patch.bad()) {
                    return failure("cannot read the patch file");
                }
                const auto count = static_cast<std::size_t>(files.patch.gcount());
                flushed = files.patch.eof() || files.patch.peek() == std::char_traits<char>::eof();
                decoder.feed(reinterpret_cast<const std::uint8_t*>(chunk.get()), count, flushed);
                break;
            }
            case VcdiffStatus::OutputReady: {
                const auto output = decoder.output();
                if (!files.target.write(reinterpret_cast<const char*>(output.data()),
                                        static_cast<std::streamsize>(output.size()))) {
                    return failure("cannot write the target file");
                }
                decoder.consumeOutput();
                break;
            }
            case VcdiffStatus::BlockNeeded:
                if (!loadBlock(files, decoder)) {
                    return failure("cannot read the source file");
                }
                break;
            case VcdiffStatus::HeaderDecoded:
            case VcdiffStatus::WindowStarted:
            case VcdiffStatus::WindowFinished:
                break;
            default:
                return failure(Ostrak::vcdiffStatusText(status));
        }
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
