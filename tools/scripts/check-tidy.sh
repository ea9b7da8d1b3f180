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
# decides its result: clang-tidy's version, every .clang-tidy, the file's compile
# command, and the text of the file and of each header it includes. A later run
# checks again only files whose digest changed; a file the build has no dependency
# record for is always checked.
#   check-tidy.sh [build folder, default build/linux]
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
build="${1:-build/linux}"
database="$build/compile_commands.json"
tidy=clang-tidy-14

fail() {
  echo "== tidy: $1"
  echo "tidy checks: 0 passed, 1 failed"
  exit 1
}
[[ -f "$database" ]] || fail "no $database (configure and build first)"
command -v "$tidy" >/dev/null || fail "no $tidy; install it (tools/scripts/install-packages.sh)"
command -v python3 >/dev/null || fail "no python3; install it (tools/scripts/install-packages.sh)"

passed="$build/tidy-passed"
mkdir -p "$passed" || fail "cannot make $passed"
mapfile -t configs < <(git ls-files --cached --others --exclude-standard '*.clang-tidy' | sort -u)
settings=$({
  "$tidy" --version
  for config in "${configs[@]}"; do
    echo "== $config"
    cat "$config"
  done
} | sha256sum | cut -d' ' -f1)

# "<digest> <source>" for each of the repository's own sources among the compiled
# files, not those the build generates (game data, embedded resources); digest "-"
# where the build has no dependency record for the source.
mapfile -t tracked < <(git ls-files '*.cpp' '*.c')
digests=$(ninja -C "$build" -t deps 2>/dev/null |
  python3 -c '
import hashlib, json, os, sys
build, database, settings = sys.argv[1], sys.argv[2], sys.argv[3]
root = os.getcwd()
tracked = set(sys.argv[4:])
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
for entry in json.load(open(database)):
    source = os.path.relpath(os.path.join(entry["directory"], entry["file"]), root)
    if source not in tracked or source in seen:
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
' "$build" "$database" "$settings" "${tracked[@]}") || fail "cannot read $database or the build's dependency records"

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
  local output
  if output=$("$tidy" -p "$build" --quiet --warnings-as-errors='*' "$2" 2>&1); then
    [[ "$1" != "-" ]] && : >"$passed/$1"
    return 0
  fi
  # Only the findings: the counts of warnings clang-tidy suppressed are noise.
  grep -vE '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter' <<<"$output"
  return 1
}
export -f check_one
export tidy build passed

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
