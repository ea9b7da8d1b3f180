#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# vorna_undub on the full-size synthetic US discs, side by side in one hyperfine run
# with what a player could do instead: xdelta3 -d applying whole-image patches that
# turn the same two input images into the same two output images, and with cp of
# the two input images. Prints the program's median over xdelta3's and over cp's
# ("... x xdelta3 -d ..., ... x cp ..."), then the same interleaved
# (bench/interleave.py: the program and each yardstick in turn, the median of the
# pairs' ratios), each form beside the processor and the load; fails if the outputs
# differ, then prints the peak memory of the program and of each xdelta3 with
# /usr/bin/time -v.
#   bench/vorna_undub/run.sh [BUILD_DIR]   (default build/bench)
# BUILD_DIR must hold vorna_undub and ostrak_worldgen (the bench and linux presets
# build both). The data live in a scratch folder under /tmp (about 6 GB while the
# benchmark runs) and are deleted at the end; the patches are kept in BENCH_CACHE
# (default ~/.cache/ostrak-bench) for later runs. BENCH_RUNS sets the timed runs
# (5 by default, after a warm-up), in each of the two forms.
set -euo pipefail
# shellcheck source=bench/programs_common.sh
source "$(dirname "${BASH_SOURCE[0]}")/../programs_common.sh"
bench_start vorna_undub "${1:-build/bench}"

# Setup, outside the timed part: the US discs (track 2 inside disc 1), the package,
# one run of the program for the images it writes, and the whole-image patches
# from the inputs to them.
"$generator" vorna-us us
"$generator" undub-package us
(cd us && echo | "$program" >/dev/null)
# Made with xdelta3's fastest setting: the default took over a quarter of an hour
# on a busy machine.
bench_patches us/Vorna_us_cd%d.bin us/Undub_patched/Vorna_cd%d_undub.bin -1
for d in 1 2; do
  mv "us/Undub_patched/Vorna_cd${d}_undub.bin" "expected$d.bin"
done
ls -l us cd1.vcdiff cd2.vcdiff

bench_commands us/Vorna_us_cd%d.bin us/Undub_patched
bench_time vorna_undub
bench_outputs us/Undub_patched/Vorna_cd%d_undub.bin bash -c 'cmp out1.bin expected1.bin && cmp out2.bin expected2.bin'
bench_peaks vorna_undub
