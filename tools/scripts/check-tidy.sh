#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# clang-tidy 14 with the repository's .clang-tidy files over every C++ source file of
# the repository that a build compiles (its compile_commands.json), and over the
# project's headers they include. The build must be built first: sources include
# headers it generates, and its dependency records (ninja -t deps) name the headers
# each source includes. Any finding fails the check. Files run in parallel, one
# clang-tidy per processor. Ends with "tidy checks: N passed, N failed".
#
# A file that passed is remembered under <build>/tidy-passed/ by a digest of all that
# decides its result: clang-tidy's version and arguments, every .clang-tidy, the
# file's compile command, and the text of the file and of each header it includes. A
# later run checks again only files whose digest changed; a file the build has no
# dependency record for is always checked.
#
# With a reference build, only the files that the build compiles and the reference
# does not are checked: check-tidy.sh build/windows build/linux checks the sources
# only the Windows build has. A cross build (one with a toolchain file) is checked
# for its compiler's target, with that compiler's C++ library headers.
#   check-tidy.sh [build folder, default build/linux] [reference build folder]
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
build="${1:-build/linux}"
reference="${2:-}"
database="$build/compile_commands.json"
tidy=clang-tidy-14

fail() {
  echo "== tidy: $1"
  echo "tidy checks: 0 passed, 1 failed"
  exit 1
}
[[ -f "$database" ]] || fail "no $database (configure and build first)"
[[ -z "$reference" || -f "$reference/compile_commands.json" ]] ||
  fail "no $reference/compile_commands.json (configure the reference build first)"
command -v "$tidy" >/dev/null || fail "no $tidy; install it (tools/scripts/install-packages.sh)"
command -v python3 >/dev/null || fail "no python3; install it (tools/scripts/install-packages.sh)"

# A cross build: clang-tidy parses for the compiler's target (--target), and takes the
# C++ library headers from the compiler's own folders in place of the host's.
extra=()
cache="$build/CMakeCache.txt"
if [[ -f "$cache" && -n "$(sed -n 's/^CMAKE_TOOLCHAIN_FILE:[A-Z]*=//p' "$cache")" ]]; then
  compiler=$(python3 -c '
import json, shlex, sys
for entry in json.load(open(sys.argv[1])):
    if entry["file"].endswith(".cpp"):
        print(entry["arguments"][0] if "arguments" in entry else shlex.split(entry["command"])[0])
        break
' "$database")
  machine=$("$compiler" -dumpmachine) || fail "cannot run the compiler $compiler"
  extra=(--extra-arg="--target=$machine" --extra-arg=-nostdinc++)
  while read -r folder; do
    [[ "$folder" == */c++* ]] && extra+=(--extra-arg="-isystem$folder")
  done < <("$compiler" -xc++ -E -v /dev/null 2>&1 |
    sed -n '/^#include <...> search starts here:$/,/^End of search list\.$/s/^ //p')
fi

passed="$build/tidy-passed"
mkdir -p "$passed" || fail "cannot make $passed"
mapfile -t configs < <(git ls-files --cached --others --exclude-standard '*.clang-tidy' | sort -u)
settings=$({
  "$tidy" --version
  [[ ${#extra[@]} -eq 0 ]] || printf '%s\n' "${extra[@]}"
  for config in "${configs[@]}"; do
    echo "== $config"
    cat "$config"
  done
} | sha256sum | cut -d' ' -f1)

# "<digest> <source>" for each of the repository's own sources among the compiled
# files, not those the build generates (game data, embedded resources) nor those the
# reference build compiles; digest "-" where the build has no dependency record for
# the source.
mapfile -t tracked < <(git ls-files '*.cpp' '*.c')
digests=$(ninja -C "$build" -t deps 2>/dev/null |
  python3 -c '
import hashlib, json, os, sys
build, database, reference, settings = sys.argv[1:5]
root = os.getcwd()
tracked = set(sys.argv[5:])
def sources(path):
    for entry in json.load(open(path)):
        yield entry, os.path.relpath(os.path.join(entry["directory"], entry["file"]), root)
covered = {source for _, source in sources(reference)} if reference else set()
# ninja -t deps: "<object>: #deps ..." then one indented line per input, the source first.
deps, current = {}, None
for line in sys.stdin:
    if not line.startswith(" "):
        current = None
        continue
    path = os.path.normpath(os.path.join(build, line.strip()))
    if current is None:
        current = os.path.relpath(os.path.abspath(path), root)
        deps.setdefault(current, [])
    else:
        deps[current].append(path)
seen = set()
for entry, source in sources(database):
    if source not in tracked or source in covered or source in seen:
        continue
    seen.add(source)
    if source not in deps:
        print("-", source)
        continue
    digest = hashlib.sha256(settings.encode())
    digest.update(json.dumps(entry.get("arguments") or entry.get("command")).encode())
    for path in [source] + sorted(deps[source]):
        digest.update(path.encode())
        try:
            digest.update(hashlib.sha256(open(path, "rb").read()).digest())
        except OSError:
            digest.update(b"missing")
    print(digest.hexdigest(), source)
' "$build" "$database" "${reference:+$reference/compile_commands.json}" "$settings" "${tracked[@]}") || fail "cannot read $database or the build's dependency records"

total=0
todo=()
declare -A keep=()
while read -r digest source; do
  total=$((total + 1))
  [[ "$digest" != "-" ]] && keep[$digest]=1
  [[ "$digest" != "-" && -f "$passed/$digest" ]] && continue
  todo+=("$digest" "$source")
done <<<"$digests"
# Forget files whose digest no source has any more.
for stamp in "$passed"/*; do
  [[ -f "$stamp" && -z "${keep[$(basename "$stamp")]:-}" ]] && rm -f "$stamp"
done
echo "== tidy: clang-tidy over $((${#todo[@]} / 2)) of $total source files" \
  "(the others passed unchanged; $(nproc) at a time)"

# check_one <digest> <source>: clang-tidy on one file, remembered when it passed.
check_one() {
  local output extra
  read -ra extra <<<"$tidy_extra"
  if output=$("$tidy" -p "$build" --quiet --warnings-as-errors='*' "${extra[@]}" "$2" 2>&1); then
    [[ "$1" != "-" ]] && : >"$passed/$1"
    return 0
  fi
  # Only the findings: the counts of warnings clang-tidy suppressed are noise.
  grep -vE '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter' <<<"$output"
  return 1
}
export -f check_one
tidy_extra="${extra[*]}"
export tidy build passed tidy_extra

status=0
if [[ ${#todo[@]} -gt 0 ]]; then
  printf '%s\n' "${todo[@]}" | xargs -d '\n' -P "$(nproc)" -n 2 bash -c 'check_one "$@"' _ || status=1
fi
if [[ $status -eq 0 ]]; then
  echo "tidy checks: 1 passed, 0 failed"
else
  echo "== tidy: fix the findings above"
  echo "tidy checks: 0 passed, 1 failed"
  exit 1
fi
