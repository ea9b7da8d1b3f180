#!/usr/bin/env bash
# vorna_fr_patch on the full-size synthetic US discs, side by side in one hyperfine
# run with what a player could do instead: xdelta3 -d applying whole-image patches
# that turn the same two input images into the same two output images. Then the
# peak memory of each with /usr/bin/time -v.
#   bench/vorna_fr_patch/run.sh [BUILD_DIR]   (default build/bench)
# BUILD_DIR must hold vorna_fr_patch and ostrak_worldgen (the bench and linux presets
# build both). The discs live in a scratch folder under /tmp (about 4 GB while the
# benchmark runs) and are deleted at the end.
set -euo pipefail
# shellcheck source=bench/programs_common.sh
source "$(dirname "${BASH_SOURCE[0]}")/../programs_common.sh"
bench_start vorna_fr_patch "${1:-build/bench}"

# Setup, outside the timed part: the US discs (track 2 inside disc 1), the French
# discs the program writes, and the whole-image patches from one to the other.
"$generator" vorna-us us
"$generator" vorna-fr fr
bench_patches us/Vorna_us_cd%d.bin fr/Vorna_fr_cd%d.bin
rm -rf fr
ls -l us cd1.vcdiff cd2.vcdiff

bench_commands us/Vorna_us_cd%d.bin us/Patched
bench_time vorna_fr_patch
bench_outputs us/Patched/Vorna_fr_cd%d.bin
bench_peaks vorna_fr_patch
