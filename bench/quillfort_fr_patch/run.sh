#!/usr/bin/env bash
# quillfort_fr_patch on the full-size synthetic US discs, side by side in one
# hyperfine run with what a player could do instead: xdelta3 -d applying whole-image
# patches that turn the same two input images into the same two output images. Then
# the peak memory of each with /usr/bin/time -v.
#   bench/quillfort_fr_patch/run.sh [BUILD_DIR]   (default build/bench)
# BUILD_DIR must hold quillfort_fr_patch and ostrak_worldgen (the bench and linux
# presets build both). The discs live in a scratch folder under /tmp (about 4.5 GB
# while the benchmark runs) and are deleted at the end.
set -euo pipefail
# shellcheck source=bench/programs_common.sh
source "$(dirname "${BASH_SOURCE[0]}")/../programs_common.sh"
bench_start quillfort_fr_patch "${1:-build/bench}"

# Setup, outside the timed part: the US discs, the French discs the program writes,
# and the whole-image patches from one to the other.
"$generator" quillfort-us us
"$generator" quillfort-fr fr
bench_patches us/Quillfort_us_cd%d.bin fr/Quillfort_fr_cd%d.bin
rm -rf fr
ls -l us cd1.vcdiff cd2.vcdiff

bench_commands us/Quillfort_us_cd%d.bin us/Patched
bench_time quillfort_fr_patch
bench_outputs us/Patched/Quillfort_fr_cd%d.bin
bench_peaks quillfort_fr_patch
