// SPDX-License-Identifier: MIT
// ostrak_worldgen: writes the synthetic game world that the default build and the
// tests use in place of game data.
//
//   ostrak_worldgen vorna-us <folder> [--track2-separate] [--seed N]
//   ostrak_worldgen vorna-fr <folder> [--seed N]
//   ostrak_worldgen vorna-files <folder> [--seed N]
//   ostrak_worldgen vorna-pack <folder> [--xdelta3 PATH] [--seed N]
//   ostrak_worldgen vorna-digests [--seed N]
//   ostrak_worldgen quillfort-us <folder> [--seed N]
//   ostrak_worldgen quillfort-fr <folder> [--seed N]
//   ostrak_worldgen quillfort-pack <folder> [--xdelta3 PATH] [--seed N]
//   ostrak_worldgen undub-package <folder> [--seed N]
//   ostrak_worldgen undub-pack <folder> [--seed N]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "tools/worldgen/output.h"
#include "tools/worldgen/quillfort.h"
#include "tools/worldgen/undub.h"

namespace {

using namespace Ostrak::Worldgen;

// The parsed command line. seedGiven is kept apart from seed because Quillfort commands fall back
// to their own default seed, while Vorna commands use the default stored here.
struct Options {
    std::string command;
    std::string folder;
    // A bare name, so the shell looks the program up on the PATH.
    std::string xdelta3 = "xdelta3";
    std::uint64_t seed = Vorna::defaultSeed;
    bool track2Separate = false;
    bool seedGiven = false;
};

constexpr const char* usageText =
    "usage: ostrak_worldgen vorna-us <folder> [--track2-separate] [--seed N]\n"
    "       ostrak_worldgen vorna-fr <folder> [--seed N]\n"
    "       ostrak_worldgen vorna-files <folder> [--seed N]\n"
    "       ostrak_worldgen vorna-pack <folder> [--xdelta3 PATH] [--seed N]\n"
    "       ostrak_worldgen vorna-digests [--seed N]\n"
    "       ostrak_worldgen undub-package <folder> [--seed N]\n"
    "       ostrak_worldgen undub-pack <folder> [--seed N]\n"
    "       ostrak_worldgen quillfort-us <folder> [--seed N]\n"
    "       ostrak_worldgen quillfort-fr <folder> [--seed N]\n"
    "       ostrak_worldgen quillfort-pack <folder> [--xdelta3 PATH] [--seed N]\n"
    "       ostrak_worldgen --help\n";

// The only names accepted as the first argument; parse rejects anything else before looking at
// flags.
constexpr const char* commands[] = {"vorna-us",      "vorna-fr",      "vorna-files", "vorna-pack",
                                    "vorna-digests", "undub-package", "undub-pack",  "quillfort-us",
                                    "quillfort-fr",  "quillfort-pack"};

int usage() {
    std::fputs(usageText, stderr);
    // Status 2 marks a usage error, apart from 1 for a command that ran and failed.
    return 2;
}

bool parse(int argc, char** argv, Options& options) {
    // The command must be the first argument; flags and the folder follow in any order.
    if (argc < 2 || std::find(std::begin(commands), std::end(commands), std::string(argv[1])) ==
                        std::end(commands)) {
        return false;
    }
    options.command = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--track2-separate") {
            options.track2Separate = true;
        } else if (arg == "--seed" && i + 1 < argc) {
            char* end = nullptr;
            // Base 0 takes decimal, 0x-prefixed hex and 0-prefixed octal, so "0x1F" and "31" give
            // the same seed; end must reach the terminating NUL, so "12abc" is rejected.
            options.seed = std::strtoull(argv[++i], &end, 0);
            options.seedGiven = true;
            if (end == nullptr || *end != '\0') {
                return false;
            }
        } else if (arg == "--xdelta3" && i + 1 < argc) {
            options.xdelta3 = argv[++i];
        } else if (options.folder.empty() && arg.rfind("--", 0) != 0) {
            options.folder = arg;
        } else {
            return false;
        }
    }
    // vorna-digests prints to stdout and needs no folder; each other command requires one.
    return options.command == "vorna-digests" || !options.folder.empty();
}

// The exit status of a command: 0, or 1 once its error is on stderr.
int status(bool ok, const std::string& error) {
    if (!ok) {
        std::fprintf(stderr, "ostrak_worldgen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

int runQuillfort(const Options& options) {
    // Without --seed the Quillfort world takes its own default, not the Vorna one held in
    // options.seed.
    Quillfort::World world(options.seedGiven ? options.seed : Quillfort::defaultSeed);
    std::string error;
    bool ok = false;
    if (options.command == "quillfort-us" || options.command == "quillfort-fr") {
        ok = Quillfort::writeDiscImages(world, options.command == "quillfort-fr", options.folder,
                                        error);
    } else if (options.command == "quillfort-pack") {
        ok = Quillfort::writeTranslationPack(world, options.folder, options.xdelta3, error);
    } else {
        // Reached only for a quillfort- name that none of the branches above handles.
        return usage();
    }
    return status(ok, error);
}

int run(const Options& options) {
    // rfind from position 0 is a starts-with test.
    if (options.command.rfind("quillfort-", 0) == 0) {
        return runQuillfort(options);
    }
    // The undub commands also build from this Vorna world.
    const Vorna::World world(options.seed);
    std::string error;
    bool ok = false;
    if (options.command == "vorna-us") {
        ok = Vorna::writeDiscImages(world, Vorna::Version::Us, options.folder,
                                    options.track2Separate, error);
    } else if (options.command == "vorna-fr") {
        ok = Vorna::writeDiscImages(world, Vorna::Version::French, options.folder, false, error);
    } else if (options.command == "vorna-files") {
        ok = Vorna::writeGameFiles(world, options.folder, error);
    } else if (options.command == "vorna-pack") {
        ok = Vorna::writeTranslationPack(world, options.folder, options.xdelta3, error);
    } else if (options.command == "undub-package") {
        ok = Undub::writePackageFile(world, options.folder, error);
    } else if (options.command == "undub-pack") {
        ok = Undub::writePack(world, options.folder, error);
    } else if (options.command == "vorna-digests") {
        const Vorna::ReleaseDigests d = Vorna::computeReleaseDigests(world);
        // Each digest prints as eight uppercase hex digits, one per line.
        std::printf("disc1Crc 0x%08X\ndisc2Crc 0x%08X\ntrack2Crc 0x%08X\nbootFingerprint 0x%08X\n",
                    d.disc1Crc, d.disc2Crc, d.track2Crc, d.bootFingerprint);
        ok = true;
    } else {
        return usage();
    }
    return status(ok, error);
}

}  // namespace

int main(int argc, char** argv) {
    // --help counts only as the sole argument and goes to stdout with status 0, unlike usage
    // errors, which go to stderr with status 2.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usageText, stdout);
        return 0;
    }
    Options options;
    if (!parse(argc, argv, options)) {
        return usage();
    }
    try {
        // Exceptions from building a world, such as the Quillfort world's logic_error when its
        // files do not fit, end as status 1 with their message on stderr.
        return run(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ostrak_worldgen: %s\n", e.what());
        return 1;
    }
}
