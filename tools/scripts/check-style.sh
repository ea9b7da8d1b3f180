#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Style checks: every C++ file as .clang-format lays it out, every shell script clean
# under shellcheck. Ends with "style checks: N passed, N failed".
#   check-style.sh
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1

passed=0
failed=0

mapfile -t sources < <(git ls-files '*.cpp' '*.h' '*.c')
echo "== style: clang-format over ${#sources[@]} C++ files"
if clang-format --dry-run -Werror "${sources[@]}"; then
  passed=$((passed + 1))
else
  echo "== style: run clang-format -i on the files above"
  failed=$((failed + 1))
fi

mapfile -t scripts < <(git ls-files '*.sh' '.ci/run')
echo "== style: shellcheck over ${#scripts[@]} scripts"
if shellcheck "${scripts[@]}"; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
fi

echo "style checks: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
