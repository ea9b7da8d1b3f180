#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the release packages of the Linux and Windows builds (which must be
# configured already) and checks them: SHA256SUMS, the file list of each, the
# version in the packages and in the programs' and tools' --version, lintian on the
# .deb, the JNI library's soname, a Java program on the .deb's jar and library, the
# jar's manifest with its javadoc jar and pom, the Windows programs' imports (system
# DLLs only) and version resources, and a run of the unpacked programs (the Windows
# ones under wine) in a folder without discs. Ends with one line
# "package checks: N passed, N failed".
#   check-packages.sh [linux-build-folder [windows-build-folder]]
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
linux_build=${1:-build/linux}
windows_build=${2:-build/windows}
export WINEDEBUG=-all
export WINEPREFIX="${WINEPREFIX:-$HOME/.wine-ostrak}"
version=$(sed -nE 's/^project\(ostrak VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
programs=(vorna_fr_patch quillfort_fr_patch vorna_undub imagetool vcdapply)
triplet=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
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

# Every file of the packages, one a line: its path in the Linux packages (.tar.gz and
# .deb, under their prefix) and in the Windows .zip (under its top folder), "-" where
# that package has no such file; {p} stands for each program and tool.
package_files() {
  local maven=share/maven-repo/org/ostrak/librairie/$version
  cat <<EOF
bin/{p}                                  {p}.exe
share/man/man1/{p}.1.gz                  -
lib/$triplet/jni/libravelin.so           ravelin.dll
share/java/librairie.jar                 -
share/java/librairie-$version.jar        librairie-$version.jar
$maven/librairie-$version.jar            -
$maven/librairie-$version-javadoc.jar    librairie-$version-javadoc.jar
$maven/librairie-$version.pom            librairie-$version.pom
share/doc/ostrak/README.players          LISEZMOI-README.txt
-                                        LICENSE.txt
share/doc/ostrak/THIRD-PARTY             THIRD-PARTY.txt
share/doc/ostrak/copyright               -
share/doc/ostrak/changelog.Debian.gz     -
share/lintian/overrides/ostrak           -
EOF
}

# expected_files <column> <prefix>: the files of one package (column 1: Linux, 2:
# Windows), each under the prefix.
expected_files() {
  local column=$1 prefix=$2 path p
  while read -r path; do
    [[ "$path" == - ]] && continue
    if [[ "$path" == *"{p}"* ]]; then
      for p in "${programs[@]}"; do echo "$prefix/${path//"{p}"/$p}"; done
    else
      echo "$prefix/$path"
    fi
  done < <(package_files | awk -v c="$column" '{ print $c }')
}

zip_contents() {
  local zip=$1
  expected_files 2 "ostrak-$version-windows-x86_64" >"$scratch/zip.expected"
  unzip -Z1 "$zip" | grep -v '/$' >"$scratch/zip.got"
  same_list "$scratch/zip.expected" "$scratch/zip.got"
}

# sums <package folder> <package>...: SHA256SUMS names exactly these packages, and
# sha256sum finds each one's sum right.
sums() {
  local folder=$1
  shift
  printf '%s\n' "$@" >"$scratch/sums.expected"
  awk '{print $2}' "$folder/SHA256SUMS" >"$scratch/sums.got"
  same_list "$scratch/sums.expected" "$scratch/sums.got" && (cd "$folder" && sha256sum -c SHA256SUMS)
}

# jar_manifest <folder>: the jar's manifest carries the version and the module name;
# the javadoc jar documents the class; the pom names the artefact and version.
jar_manifest() {
  local folder=$1 manifest
  manifest=$(unzip -p "$folder/librairie-$version.jar" META-INF/MANIFEST.MF | tr -d '\r')
  echo "$manifest"
  grep -qx "Implementation-Version: $version" <<<"$manifest" &&
    grep -qx "Automatic-Module-Name: org.ostrak.ravelin" <<<"$manifest" &&
    unzip -Z1 "$folder/librairie-$version-javadoc.jar" | grep -x 'Librairie.html' >/dev/null &&
    python3 - "$folder/librairie-$version.pom" "$version" <<'PY'
import sys
import xml.etree.ElementTree as ET
ns = {"m": "http://maven.apache.org/POM/4.0.0"}
pom = ET.parse(sys.argv[1]).getroot()
got = [pom.findtext("m:" + f, namespaces=ns) for f in ("groupId", "artifactId", "version")]
print(got)
sys.exit(got != ["org.ostrak", "librairie", sys.argv[2]])
PY
}

# version_resources <folder>: every .exe and .dll carries a version resource with
# this release's version, its own file name and the licence, as windres reads it.
version_resources() {
  local folder=$1 file name info numbers bad=0
  numbers=${version//./, }
  for file in "$folder"/*.exe "$folder"/*.dll; do
    [[ -e "$file" ]] || continue
    name=$(basename "$file")
    info=$(x86_64-w64-mingw32-windres -i "$file" -O rc | sed -n '/^1 VERSIONINFO/,/^END/p')
    if ! grep -q "FILEVERSION $numbers, 0" <<<"$info" ||
       ! grep -q "VALUE \"ProductVersion\", \"$version\"" <<<"$info" ||
       ! grep -q "VALUE \"OriginalFilename\", \"$name\"" <<<"$info" ||
       ! grep -q 'VALUE "ProductName", "Ostrak"' <<<"$info" ||
       ! grep -q 'VALUE "LegalCopyright", ".*MIT licence' <<<"$info" ||
       ! grep -q 'VALUE "FileDescription", "..*"' <<<"$info"; then
      echo "$name: no version resource of this release"
      echo "$info"
      bad=1
    fi
  done
  return $bad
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

# versions <folder> <suffix> [runner]: each program and tool (its file name ends in
# suffix), run in the folder, prints "<name> <version>", maybe followed by the
# version of its game data.
versions() {
  local folder=$1 suffix=$2 p out bad=0
  shift 2
  for p in "${programs[@]}"; do
    out=$(cd "$folder" && "$@" "./$p$suffix" --version) || bad=1
    out=${out//$'\r'/}
    echo "$out"
    [[ "$out" == "$p $version" || "$out" == "$p $version "* ]] || bad=1
  done
  return $bad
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
  expected_files 1 "$top" >"$scratch/tar.expected"
  tar tzf "$tar" | grep -v '/$' >"$scratch/tar.got"
  same_list "$scratch/tar.expected" "$scratch/tar.got"
}

deb_contents() {
  local deb=$1
  dpkg-deb -f "$deb" Package Version Section Maintainer
  [[ "$(dpkg-deb -f "$deb" Version)" == "$version-1" ]] || return 1
  expected_files 1 ./usr >"$scratch/deb.expected"
  dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' >"$scratch/deb.got"
  same_list "$scratch/deb.expected" "$scratch/deb.got"
}

# No error and no warning from lintian (its overrides file says why a tag is set aside).
deb_lintian() {
  lintian --no-cfg --fail-on error,warning "$1"
}

# The JNI library keeps its soname, its file's own name, under the multiarch path.
deb_soname() {
  local deb=$1 lib=usr/lib/$triplet/jni/libravelin.so
  mkdir -p "$scratch/deb" && dpkg-deb -x "$deb" "$scratch/deb" || return 1
  readelf -d "$scratch/deb/$lib" | grep SONAME
  readelf -d "$scratch/deb/$lib" | grep >/dev/null 'Library soname: \[libravelin.so\]'
}

# deb_java <deb>: a Java program, given the .deb's jar and JNI folder (as Debian's JDK
# has that folder on its library path), loads the library and calls it.
deb_java() {
  local deb=$1 root=$scratch/deb-java
  mkdir -p "$root/run" && dpkg-deb -x "$deb" "$root" || return 1
  cat >"$root/Probe.java" <<'JAVA'
public class Probe {
    public static void main(String[] args) {
        System.out.println("dumpRein_close: " + Librairie.dumpRein_close());
    }
}
JAVA
  (cd "$root/run" && java -cp "$root/usr/share/java/librairie.jar" \
    -Djava.library.path="$root/usr/lib/$triplet/jni" "$root/Probe.java")
}

# Linux: .tar.gz and .deb.
linux_packages="$linux_build/packages"
linux_tar="ostrak-$version-linux-x86_64.tar.gz"
deb="ostrak_${version}-1_$(dpkg --print-architecture).deb"
check "linux: package target" package "$linux_build"
check "linux: SHA256SUMS" sums "$linux_packages" "$linux_tar" "$deb"
check "linux: .tar.gz file list" tar_contents "$linux_packages/$linux_tar"
check "linux: .deb version and file list" deb_contents "$linux_packages/$deb"
check "linux: lintian on the .deb" deb_lintian "$linux_packages/$deb"
check "linux: .deb JNI library soname" deb_soname "$linux_packages/$deb"
check "linux: a Java program uses the .deb's jar and library" deb_java "$linux_packages/$deb"
mkdir -p "$scratch/linux" && tar xzf "$linux_packages/$linux_tar" -C "$scratch/linux" 2>/dev/null
linux_top="$scratch/linux/ostrak-$version-linux-x86_64"
linux_bin="$linux_top/bin"
check "linux: jar manifest, javadoc jar and pom" jar_manifest "$linux_top/share/maven-repo/org/ostrak/librairie/$version"
check "linux: --version of the programs and tools from the package" versions "$linux_bin" ""
check "linux: vorna_fr_patch from the package finds no discs" no_discs "$scratch/linux" "$linux_bin/vorna_fr_patch"

# Windows: .zip, its programs run under wine from the unpacked folder.
windows_packages="$windows_build/packages"
zip="ostrak-$version-windows-x86_64.zip"
check "windows: package target" package "$windows_build"
check "windows: SHA256SUMS" sums "$windows_packages" "$zip"
check "windows: .zip file list" zip_contents "$windows_packages/$zip"
mkdir -p "$scratch/windows" && unzip -q "$windows_packages/$zip" -d "$scratch/windows" 2>/dev/null
windows_folder="$scratch/windows/ostrak-$version-windows-x86_64"
check "windows: programs import system DLLs only" zip_imports "$windows_folder"
check "windows: version resources of the programs and the DLL" version_resources "$windows_folder"
check "windows: jar manifest, javadoc jar and pom" jar_manifest "$windows_folder"
check "windows: --version of the programs and tools under wine" versions "$windows_folder" .exe wine
check "windows: vorna_fr_patch.exe under wine finds no discs" no_discs "$scratch/windows" wine "$windows_folder/vorna_fr_patch.exe"

echo "package checks: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
