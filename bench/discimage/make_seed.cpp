// SPDX-License-Identifier: MIT
// Writes the small PS1 image that rebuild_vs_cp.sh grows into a full-size one:
// SMALL.DAT (one sector) first, then BIG.DAT (one sector) and two more files, with
// a CUE sheet and one audio track.
#include <cstdio>
#include <string>

#include "tests/support/files.h"
#include "tests/support/image_builder.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: discimage_make_seed FOLDER\n", stderr);
        return 2;
    }
    using namespace Ostrak::Testing;
    ImageLayout layout;
    layout.files = {{"A/SMALL.DAT", pattern(2048, 1)},
                    {"A/BIG.DAT", pattern(2048, 2)},
                    {"B/MOVIE.STR", {}, 300},
                    {"B/LAST.DAT", pattern(100000, 3)}};
    layout.audioTracks = {1000};
    const BuiltImage image = buildImage(layout);
    const std::string folder = argv[1];
    writeFile(folder + "/seed.bin", image.bytes);
    writeText(folder + "/seed.cue", image.cueSheet("seed.bin"));
    return 0;
}
