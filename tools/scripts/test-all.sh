#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The whole test run: installs what is missing, checks the style, builds the native,
# sanitizer and Windows builds, runs clang-tidy over the native one and over the
# sources only the Windows one compiles (in the background, from each build on to
# the end), runs every test
# (the Windows ones under wine) and then the unit tests of each build twice more in
# random order, runs the web build's page in headless Chromium, builds and checks the
# release packages, then runs each fuzz target briefly. Ends with one line
# "tests: N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
tools/scripts/install-packages.sh || exit 1

export WINEDEBUG=-all
export WINEPREFIX="${WINEPREFIX:-$HOME/.wine-ostrak}"
fuzz_seconds="${OSTRAK_FUZZ_SECONDS:-30}"
passed=0
failed=0

# count_tests <ctest arguments...>: runs ctest and counts the tests of its summary.
count_tests() {
  local log summary total bad
  log=$(mktemp)
  ctest "$@" 2>&1 | tee "$log"
  summary=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1)
  if [[ -z "$summary" ]]; then
    failed=$((failed + 1))
  else
    bad=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$summary")
    total=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$summary")
    passed=$((passed + total - bad))
    failed=$((failed + bad))
  fi
  rm -f "$log"
}

build_preset() {
  local preset=$1
  echo "== $preset: configure and build"
  if ! cmake --preset "$preset" >/dev/null || ! cmake --build --preset "$preset"; then
    echo "== $preset: build failed"
    failed=$((failed + 1))
    return 1
  fi
}

test_preset() {
  local preset=$1
  echo "== $preset: tests"
  count_tests --preset "$preset"
  # The unit tests twice more, four at a time in random order: tests that share a
  # file or a folder fail here, not now and then.
  echo "== $preset: unit tests twice more, in random order"
  count_tests --preset "$preset" -L unit -j4 --repeat until-fail:2 --schedule-random
}

# count_checks <name> <command...>: runs a check script whose last line reads
# "<name> checks: N passed, N failed" and counts each of its checks as a test.
count_checks() {
  local name=$1 log summary
  shift
  log=$(mktemp)
  "$@" 2>&1 | tee "$log"
  summary=$(grep -E "^$name checks: [0-9]+ passed, [0-9]+ failed$" "$log" | tail -n 1)
  if [[ -z "$summary" ]]; then
    failed=$((failed + 1))
  else
    passed=$((passed + $(sed -E 's/.*: ([0-9]+) passed.*/\1/' <<<"$summary")))
    failed=$((failed + $(sed -E 's/.* ([0-9]+) failed$/\1/' <<<"$summary")))
  fi
  rm -f "$log"
}

run_fuzzers() {
  echo "== fuzz: configure and build"
  if ! cmake --preset fuzz >/dev/null || ! cmake --build --preset fuzz --target fuzzers; then
    failed=$((failed + 1))
    return
  fi
  local target name corpus
  for target in build/fuzz/fuzz/*_fuzzer; do
    [[ -x "$target" ]] || continue
    name=$(basename "$target" _fuzzer)
    corpus=$(mktemp -d)
    [[ -d "fuzz/corpus/$name" ]] && cp -r "fuzz/corpus/$name/." "$corpus/"
    echo "== fuzz: $name for ${fuzz_seconds}s"
    # From the build folder, where the targets make the folders they write in.
    if (cd build/fuzz && "../../$target" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 \
          -print_final_stats=0 -artifact_prefix="$name-" "$corpus" >"$name.log" 2>&1); then
      passed=$((passed + 1))
    else
      tail -n 40 "build/fuzz/$name.log"
      failed=$((failed + 1))
    fi
    rm -rf "$corpus"
  done
}

run_preset() { build_preset "$1" && test_preset "$1"; }

# start_tidy <check-tidy.sh arguments...>: clang-tidy over a built preset (it needs
# the build's compile_commands.json and generated headers), in the background at a
# lower priority, while the other builds and tests go on: the tests wait on the disk
# much of the time. finish_tidy waits for every run and counts its report.
tidy_runs=()
start_tidy() {
  local log
  log=$(mktemp)
  nice -n 10 tools/scripts/check-tidy.sh "$@" >"$log" 2>&1 &
  tidy_runs+=("$!:$log")
}
finish_tidy() {
  local run
  for run in "${tidy_runs[@]}"; do
    wait "${run%%:*}"
    count_checks tidy cat "${run#*:}"
    rm -f "${run#*:}"
  done
}

count_checks style tools/scripts/check-style.sh
build_preset linux && start_tidy build/linux && test_preset linux
run_preset asan
# The Windows-only sources (the Win32 side of the platform layer, the project's own
# LZMA decoder): those the Linux build does not compile.
build_preset windows && start_tidy build/windows build/linux && test_preset windows
# The web build (only what the page needs) and the page in headless Chromium against
# the native program.
echo "== web: configure and build"
if cmake --preset web >/dev/null && cmake --build --preset web --target vorna_fr_patch ostrak_page; then
  count_checks web tests/web/page_test.sh build/linux build/web build/web/page-tests
else
  echo "== web: build failed"
  failed=$((failed + 1))
fi
echo "== packages: build and check"
count_checks package tools/scripts/check-packages.sh build/linux build/windows
run_fuzzers
finish_tidy

echo "tests: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
