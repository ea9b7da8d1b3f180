# shellcheck shell=bash
# The shared part of the program benchmarks (bench/<program>/run.sh), sourced by
# them: a program run on full-size synthetic discs beside xdelta3 -d applying
# whole-image patches that turn the same two input images into the same two output
# images, both timed in one hyperfine run, their outputs compared, then the peak
# memory of each with /usr/bin/time -v. Image names are patterns in which %d stands
# for the disc number.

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

# bench_patches <input-images> <output-images>: cd1.vcdiff and cd2.vcdiff, each
# disc's whole-image patch from its input to its output.
bench_patches() {
  local d
  for d in 1 2; do
    # shellcheck disable=SC2059  # the pattern is the format
    xdelta3 -e -f -s "$(printf "$1" "$d")" "$(printf "$2" "$d")" "cd$d.vcdiff"
  done
}

# bench_commands <input-images> <output-folder>: program_command runs the program in
# us/ (Enter answered, its output dropped), which writes output-folder;
# xdelta_command applies both patches to the input images, into out1.bin and
# out2.bin.
bench_commands() {
  inputs="$1"
  outputs="$2"
  program_command="cd us && echo | \"$program\" >/dev/null"
  # shellcheck disable=SC2059
  xdelta_command="xdelta3 -d -f -s $(printf "$inputs" 1) cd1.vcdiff out1.bin && xdelta3 -d -f -s $(printf "$inputs" 2) cd2.vcdiff out2.bin"
}

# bench_time <label>: both commands in one hyperfine run, each run after its outputs
# are removed; prints the markdown table.
bench_time() {
  hyperfine --warmup 1 --runs 5 \
    --prepare "rm -rf $outputs out1.bin out2.bin; sync" \
    --export-markdown result.md \
    -n "$1" "$program_command" \
    -n 'xdelta3 -d (both images)' "$xdelta_command"
  cat result.md
}

# bench_outputs <output-images> [command...]: runs both once more and prints
# "outputs identical" when they wrote the same bytes and the command, if given,
# succeeds.
bench_outputs() {
  local images="$1"
  shift
  rm -rf "$outputs" out1.bin out2.bin
  bash -c "$program_command"
  bash -c "$xdelta_command"
  # shellcheck disable=SC2059
  cmp "$(printf "$images" 1)" out1.bin && cmp "$(printf "$images" 2)" out2.bin &&
    "${@:-true}" && echo "outputs identical"
  return 0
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
