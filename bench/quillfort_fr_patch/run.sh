#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# quillfort_fr_patch on the full-size synthetic US discs, side by side in one
# hyperfine run with what a player could do instead: xdelta3 -d applying whole-image
# patches that turn the same two input images into the same two output images, and
# cp of the two input images. Prints the program's median over xdelta3's and over
# cp's ("... x xdelta3 -d ..., ... x cp ..."), then the same interleaved
# (bench/interleave.py: the program and each yardstick in turn, the median of the
# pairs' ratios), each form beside the processor and the load; fails if the
# outputs differ, then prints the peak memory of the program and of each xdelta3
# with /usr/bin/time -v.
#   bench/quillfort_fr_patch/run.sh [BUILD_DIR]   (default build/bench)
# BUILD_DIR must hold quillfort_fr_patch and ostrak_worldgen (the bench and linux
# presets build both). The discs live in a scratch folder under /tmp (about 4.5 GB
# while the benchmark runs) and are deleted at the end; the patches are kept in
# BENCH_CACHE (default ~/.cache/ostrak-bench) for later runs. BENCH_RUNS sets the
# timed runs (5 by default, after a warm-up), in each of the two forms.
set -euo pipefail
# shellcheck source=bench/programs_common.sh
source "$(dirname "${BASH_SOURCE[0]}")/../programs_common.sh"
bench_translation quillfort_fr_patch quillfort Quillfort "${1:-build/bench}"
