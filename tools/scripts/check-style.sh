#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Style checks: every C++ file as .clang-format lays it out, every shell script clean
# under shellcheck, the licence line at the head of every source file (C and C++,
# Java, CMake, scripts, templates), and no include leading back up inside the
# layered libraries. Ends with "style checks: N passed, N failed".
#   check-style.sh
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1

passed=0
failed=0

# Each major version of clang-format lays some code out differently, so the check
# runs only with the one the layout was made with: Debian 12's, version 14.
clang_format_major=14
clang_format=""
for candidate in "clang-format-$clang_format_major" clang-format; do
  if command -v "$candidate" >/dev/null; then
    clang_format=$candidate
    break
  fi
done
mapfile -t sources < <(git ls-files '*.cpp' '*.h' '*.c')
echo "== style: clang-format over ${#sources[@]} C++ files"
found_version=""
[[ -n "$clang_format" ]] && found_version=$("$clang_format" --version)
if [[ ! "$found_version" =~ version\ ([0-9]+)\. ]]; then
  echo "== style: no clang-format found; install clang-format-$clang_format_major (tools/scripts/install-packages.sh)"
  failed=$((failed + 1))
elif [[ "${BASH_REMATCH[1]}" != "$clang_format_major" ]]; then
  echo "== style: $clang_format is version ${BASH_REMATCH[1]}, the layout is clang-format $clang_format_major's;" \
    "install clang-format-$clang_format_major (tools/scripts/install-packages.sh)"
  failed=$((failed + 1))
elif "$clang_format" --dry-run -Werror "${sources[@]}"; then
  passed=$((passed + 1))
else
  echo "== style: run $clang_format -i on the files above"
  failed=$((failed + 1))
fi

mapfile -t scripts < <(git ls-files '*.sh' '.ci/run')
echo "== style: shellcheck over ${#scripts[@]} scripts"
if shellcheck "${scripts[@]}"; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
fi

# The first lines of a source file, after any shebang line, name its licence.
mapfile -t licensed < <(git ls-files '*.cpp' '*.h' '*.c' '*.java' '*.cmake' 'CMakeLists.txt' '*/CMakeLists.txt' \
  '*.sh' '*.py' '*.in' '*.rc' '.ci/run')
echo "== style: licence line in ${#licensed[@]} source files"
missing=0
for file in "${licensed[@]}"; do
  if ! awk 'NR == 1 && /^#!/ { next } ++n > 3 { exit } /SPDX-License-Identifier: MIT/ { found = 1 }
           END { exit !found }' "$file"; then
    echo "$file: no SPDX-License-Identifier: MIT line at its head"
    missing=1
  fi
done
if [[ $missing -eq 0 ]]; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
fi

# Inside the libraries whose units form layers, no include leads back up.
echo "== style: layers of discimage and patching"
if python3 tools/scripts/check-layers.py discimage patching; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
fi

echo "style checks: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
