# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# The shared part of the program benchmarks (bench/<program>/run.sh), sourced by
# them: a program run on full-size synthetic discs beside xdelta3 -d applying
# whole-image patches (made with -S none) that turn the same two input images into
# the same two output images, and beside cp of the two input images, timed two ways:
# in one hyperfine run with the ratios of their medians, then interleaved (the program
# and each yardstick in turn, the median of the pairs' ratios: bench/interleave.py),
# each beside the processor and the load; then the outputs compared (the
# benchmark fails when they differ), then the peak memory of the program and of
# xdelta3 with /usr/bin/time -v. Image names are patterns in which %d stands for the
# disc number.

# The interleaved timer, by its absolute path: the benchmarks work in a scratch folder.
interleave="$(realpath "$(dirname "${BASH_SOURCE[0]}")/interleave.py")"

# bench_start <program> <build-dir>: program and generator become the absolute paths
# of the program and of ostrak_worldgen in the build folder; a scratch folder under
# /tmp, removed on exit, becomes the current folder.
bench_start() {
  program="$(realpath "$2/programs/$1/$1")"
  # shellcheck disable=SC2034  # the sourcing script runs it
  generator="$(realpath "$2/tools/worldgen/ostrak_worldgen")"
  work="$(mktemp -d "/tmp/${1//_/-}-bench.XXXXXX")"
  trap 'rm -rf "$work"' EXIT
  cd "$work" || exit
}

# bench_patches <input-images> <output-images> [xdelta3 settings...]: cd1.vcdiff and
# cd2.vcdiff, each disc's whole-image patch from its input to its output, made with
# -S none and the settings given (e.g. -1, the fastest, where the default takes too
# long). Patches are kept in BENCH_CACHE (default ~/.cache/ostrak-bench), named by
# the sha256 of the two images and the settings, and reused from there by later
# runs.
bench_patches() {
  local inputs="$1" outputs="$2" d input output key cache="${BENCH_CACHE:-$HOME/.cache/ostrak-bench}"
  shift 2
  mkdir -p "$cache"
  for d in 1 2; do
    # shellcheck disable=SC2059  # the pattern is the format
    input="$(printf "$inputs" "$d")"
    # shellcheck disable=SC2059
    output="$(printf "$outputs" "$d")"
    key="$({ sha256sum <"$input"; sha256sum <"$output"; echo "-S none $*"; } | sha256sum | cut -c1-32)"
    if [[ ! -f "$cache/$key.vcdiff" ]]; then
      echo "making the patch of disc $d (xdelta3 -e -S none $*), kept as $cache/$key.vcdiff"
      xdelta3 -e -f -S none "$@" -s "$input" "$output" "$cache/$key.vcdiff.part"
      mv "$cache/$key.vcdiff.part" "$cache/$key.vcdiff"
    fi
    cp "$cache/$key.vcdiff" "cd$d.vcdiff"
  done
}

# bench_commands <input-images> <output-folder>: program_command runs the program in
# us/ (Enter answered, its output dropped), which writes output-folder;
# xdelta_command applies both patches to the input images, into out1.bin and
# out2.bin; cp_command copies both input images, into cp1.bin and cp2.bin.
bench_commands() {
  inputs="$1"
  outputs="$2"
  program_command="cd us && echo | \"$program\" >/dev/null"
  # shellcheck disable=SC2059
  xdelta_command="xdelta3 -d -f -s $(printf "$inputs" 1) cd1.vcdiff out1.bin && xdelta3 -d -f -s $(printf "$inputs" 2) cd2.vcdiff out2.bin"
  # shellcheck disable=SC2059
  cp_command="cp $(printf "$inputs" 1) cp1.bin && cp $(printf "$inputs" 2) cp2.bin"
}

# bench_time <label>: the three commands in one hyperfine run (a warm-up, then
# BENCH_RUNS runs, 5 by default), each run after the outputs of all three are
# removed; prints the markdown table and the program's median over the median of
# xdelta3 -d and of cp. Then the program against each of the two in turn, as many
# pairs, with the median ratio of the pairs.
bench_time() {
  local prepare="rm -rf $outputs out1.bin out2.bin cp1.bin cp2.bin; sync"
  echo "== hyperfine, sync before each run"
  "$interleave" --machine
  hyperfine --warmup 1 --runs "${BENCH_RUNS:-5}" \
    --prepare "$prepare" \
    --export-markdown result.md --export-json result.json \
    -n "$1" "$program_command" \
    -n 'xdelta3 -d (both images)' "$xdelta_command" \
    -n 'cp (both input images)' "$cp_command"
  rm -f cp1.bin cp2.bin
  cat result.md
  python3 - result.json <<'PY'
import json, statistics, sys
results = json.load(open(sys.argv[1]))["results"]
median = [statistics.median(r["times"]) for r in results]
print(f"{results[0]['command']}: median {median[0]:.3f} s, "
      f"{median[0] / median[1]:.2f} x xdelta3 -d ({median[1]:.3f} s), "
      f"{median[0] / median[2]:.2f} x cp ({median[2]:.3f} s)")
PY
  "$interleave" --machine
  echo "== interleaved, sync before each run"
  "$interleave" --runs "${BENCH_RUNS:-5}" --prepare "$prepare" "$1" "$program_command" \
    'xdelta3 -d (both images)' "$xdelta_command" 'cp (both input images)' "$cp_command"
  rm -f cp1.bin cp2.bin
}

# bench_outputs <output-images> [command...]: runs the program and xdelta3 once more
# and fails, naming the first difference, unless both wrote the same bytes and the
# command, if given, succeeds.
bench_outputs() {
  local images="$1" d
  shift
  rm -rf "$outputs" out1.bin out2.bin
  bash -c "$program_command"
  bash -c "$xdelta_command"
  for d in 1 2; do
    # shellcheck disable=SC2059
    if ! cmp "$(printf "$images" "$d")" "out$d.bin"; then
      echo "FAILED: the program's disc $d differs from xdelta3's" >&2
      exit 1
    fi
  done
  if [[ $# -gt 0 ]] && ! "$@"; then
    echo "FAILED: $*" >&2
    exit 1
  fi
  echo "outputs identical"
}

peak() {  # <label> <command>
  rm -rf "$outputs" out1.bin out2.bin
  /usr/bin/time -v bash -c "$2" 2>time.txt >/dev/null
  echo "$1: peak resident set $(grep 'Maximum resident' time.txt | awk '{print $NF}') kB"
}

# bench_peaks <label>: the peak memory of the program, then of each xdelta3 on its
# own (the larger of the two is xdelta3's peak).
bench_peaks() {
  local d
  peak "$1" "$program_command"
  for d in 1 2; do
    # shellcheck disable=SC2059
    peak "xdelta3 -d disc $d" "xdelta3 -d -f -s $(printf "$inputs" "$d") cd$d.vcdiff out$d.bin"
  done
}

# bench_translation <program> <world> <game> <build-dir>: the whole benchmark of a
# translation program. Setup, outside the timed part: the generator's <world>-us
# discs (<game>_us_cd<d>.bin), the French discs the program writes (<world>-fr), and
# the whole-image patches from one to the other; then the program, which writes
# us/Patched/<game>_fr_cd<d>.bin, beside xdelta3 -d.
bench_translation() {
  bench_start "$1" "$4"
  "$generator" "$2-us" us
  "$generator" "$2-fr" fr
  bench_patches "us/$3_us_cd%d.bin" "fr/$3_fr_cd%d.bin"
  rm -rf fr
  ls -l us cd1.vcdiff cd2.vcdiff

  bench_commands "us/$3_us_cd%d.bin" us/Patched
  bench_time "$1"
  bench_outputs "us/Patched/$3_fr_cd%d.bin"
  bench_peaks "$1"
}
