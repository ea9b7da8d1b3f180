// SPDX-License-Identifier: MIT
// patch_apply_bench SOURCE PATCH TARGET
//
// The programs' patch step on a patch file: the patch is read into memory first (the
// programs carry it as a resource, in memory already), then applyVcdiffDelta applies
// it exactly as applyVcdiffPatch does. run.sh times it beside xdelta3 -d and vcdapply.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <vector>

#include "patching/apply_patch.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: patch_apply_bench SOURCE PATCH TARGET\n");
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary | std::ios::ate);
    std::vector<std::uint8_t> delta(
        static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(delta.data()),
                 static_cast<std::streamsize>(delta.size()))) {
        std::fprintf(stderr, "patch_apply_bench: cannot read %s\n", argv[2]);
        return 1;
    }
    const std::int32_t result =
        Ostrak::applyVcdiffDelta(delta, false, 0, 100, 0, argv[1], argv[3], "");
    if (result != 0) {
        std::fprintf(stderr, "patch_apply_bench: result %d\n", static_cast<int>(result));
        return 1;
    }
    return 0;
}
