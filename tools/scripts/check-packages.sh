#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the release packages of the Linux and Windows builds (which must be
# configured already) and checks them: the file list of each, the version in the
# packages and in the tools' --version, the Windows programs' imports (system DLLs
# only), and a run of the unpacked programs (the Windows ones under wine) in a
# folder without discs. Ends with one line "package checks: N passed, N failed".
#   check-packages.sh [linux-build-folder [windows-build-folder]]
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
linux_build=${1:-build/linux}
windows_build=${2:-build/windows}
export WINEDEBUG=-all
export WINEPREFIX="${WINEPREFIX:-$HOME/.wine-ostrak}"
version=$(sed -nE 's/^project\(ostrak VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
programs=(vorna_fr_patch quillfort_fr_patch vorna_undub imagetool vcdapply)
# What a Windows program may import: DLLs of every Windows installation.
system_dlls='^(kernel32|msvcrt|user32|advapi32|shell32|ole32|oleaut32|ws2_32|shlwapi|version|bcrypt|ucrtbase|api-ms-win-[a-z0-9-]+)\.dll$'
passed=0
failed=0
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

check() {
  local name=$1
  shift
  if "$@" >"$scratch/check.log" 2>&1; then
    echo "PASS $name"
    passed=$((passed + 1))
  else
    echo "FAIL $name"
    sed 's/^/    /' "$scratch/check.log" | tail -n 30
    failed=$((failed + 1))
  fi
}

# same_list <expected file> <actual file>: both sorted, compared.
same_list() {
  sort -o "$1" "$1"
  sort -o "$2" "$2"
  diff -u "$1" "$2"
}

package() {
  cmake --build "$1" --target package
}

zip_contents() {
  local zip=$1 top=ostrak-$version-windows-x86_64
  {
    for p in "${programs[@]}"; do echo "$top/$p.exe"; done
    echo "$top/LISEZMOI-README.txt"
    echo "$top/ravelin.dll"
    echo "$top/librairie.jar"
  } >"$scratch/zip.expected"
  unzip -Z1 "$zip" | grep -v '/$' >"$scratch/zip.got"
  same_list "$scratch/zip.expected" "$scratch/zip.got"
}

# Every .exe and .dll imports system DLLs only: the compiler's run-time libraries
# and zlib are linked in.
zip_imports() {
  local folder=$1 file dll bad=0
  for file in "$folder"/*.exe "$folder"/*.dll; do
    [[ -e "$file" ]] || continue
    while read -r dll; do
      if ! grep -qiE "$system_dlls" <<<"$dll"; then
        echo "$(basename "$file") imports $dll"
        bad=1
      fi
    done < <(x86_64-w64-mingw32-objdump -p "$file" | sed -nE 's/^\s*DLL Name: (.*)$/\1/p')
  done
  return $bad
}

# tool_version <folder> <command...>: run in the folder, prints "<name> <version>".
tool_version() {
  local folder=$1 out
  shift
  out=$(cd "$folder" && "$@" --version) || return 1
  out=${out//$'\r'/}
  echo "$out"
  [[ "$out" == *" $version" ]]
}

# no_discs <folder> <command...>: run in an empty folder with Enter typed, the
# program ends with status 1 and its message.
no_discs() {
  local folder=$1 out status
  shift
  mkdir -p "$folder/empty"
  out=$(cd "$folder/empty" && printf '\n' | LANG=fr_FR.UTF-8 LC_ALL="" "$@" 2>&1)
  status=$?
  echo "$out"
  [[ $status -eq 1 ]] && grep -q "Impossible de trouver les deux fichiers BIN ou IMG (2 disques) de Vorna" <<<"$out"
}

tar_contents() {
  local tar=$1 top=ostrak-$version-linux-x86_64
  {
    for p in "${programs[@]}"; do echo "$top/bin/$p"; done
    echo "$top/share/doc/ostrak/README.players"
    echo "$top/lib/libravelin.so"
    echo "$top/share/java/librairie.jar"
  } >"$scratch/tar.expected"
  tar tzf "$tar" | grep -v '/$' >"$scratch/tar.got"
  same_list "$scratch/tar.expected" "$scratch/tar.got"
}

deb_contents() {
  local deb=$1
  dpkg-deb -f "$deb" Package Version
  [[ "$(dpkg-deb -f "$deb" Version)" == "$version" ]] || return 1
  {
    for p in "${programs[@]}"; do echo "./usr/bin/$p"; done
    echo "./usr/share/doc/ostrak/README.players"
    echo "./usr/lib/libravelin.so"
    echo "./usr/share/java/librairie.jar"
  } >"$scratch/deb.expected"
  dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' >"$scratch/deb.got"
  same_list "$scratch/deb.expected" "$scratch/deb.got"
}

# Linux: .tar.gz and .deb.
linux_tar="$linux_build/packages/ostrak-$version-linux-x86_64.tar.gz"
check "linux: package target" package "$linux_build"
check "linux: .tar.gz file list" tar_contents "$linux_tar"
check "linux: .deb version and file list" deb_contents "$(find "$linux_build/packages" -maxdepth 1 -name "ostrak_${version}_*.deb" 2>/dev/null | head -n 1)"
mkdir -p "$scratch/linux" && tar xzf "$linux_tar" -C "$scratch/linux" 2>/dev/null
linux_bin="$scratch/linux/ostrak-$version-linux-x86_64/bin"
check "linux: imagetool --version from the package" tool_version "$linux_bin" ./imagetool
check "linux: vcdapply --version from the package" tool_version "$linux_bin" ./vcdapply
check "linux: vorna_fr_patch from the package finds no discs" no_discs "$scratch/linux" "$linux_bin/vorna_fr_patch"

# Windows: .zip, its programs run under wine from the unpacked folder.
zip="$windows_build/packages/ostrak-$version-windows-x86_64.zip"
check "windows: package target" package "$windows_build"
check "windows: .zip file list" zip_contents "$zip"
mkdir -p "$scratch/windows" && unzip -q "$zip" -d "$scratch/windows" 2>/dev/null
windows_folder="$scratch/windows/ostrak-$version-windows-x86_64"
check "windows: programs import system DLLs only" zip_imports "$windows_folder"
check "windows: imagetool.exe --version under wine" tool_version "$windows_folder" wine imagetool.exe
check "windows: vcdapply.exe --version under wine" tool_version "$windows_folder" wine vcdapply.exe
check "windows: vorna_fr_patch.exe under wine finds no discs" no_discs "$scratch/windows" wine "$windows_folder/vorna_fr_patch.exe"

echo "package checks: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
