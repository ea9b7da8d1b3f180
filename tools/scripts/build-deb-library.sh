#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds a C library from its Debian source package with a cross toolchain and keeps
# the static library and its headers in a cache folder, one per toolchain, package
# and version: a second run finds it there and builds nothing.
#
#   tools/scripts/build-deb-library.sh <toolchain> <source package>
#
# <toolchain>: emcc (emscripten, for the web build) or mingw-w64 (x86_64, posix
# threads model). <source package>: zlib or xz-utils (liblzma).
# The last line of the output is the cache folder, which holds include/ and lib/
# as an install prefix does. The cache lies in $OSTRAK_LIBRARY_CACHE, by default
# ${XDG_CACHE_HOME:-$HOME/.cache}/ostrak/libraries.
#
# The sources come from the Debian archive this machine already uses, through
# apt-get source, which checks the archive's signatures. When no deb-src entry exists
# yet, one is added beside the system's own entry (same addresses, suites and
# signing key) and the package lists are updated; that needs root or sudo.
set -Eeuo pipefail
# A step that fails says where, since the build that runs this shows only its errors.
trap 'echo "$0: failed at line $LINENO: $BASH_COMMAND" >&2' ERR

usage() {
  echo "usage: $0 <emcc|mingw-w64> <zlib|xz-utils>" >&2
  exit 2
}
[[ $# -eq 2 ]] || usage
toolchain=$1
package=$2

case "$toolchain" in
  emcc)
    cc=emcc
    ar=emar
    ranlib=emranlib
    host=wasm32-unknown-emscripten
    configure_wrapper=(emconfigure)
    cflags="-O2"
    ;;
  mingw-w64)
    cc=x86_64-w64-mingw32-gcc-posix
    ar=x86_64-w64-mingw32-ar
    ranlib=x86_64-w64-mingw32-ranlib
    host=x86_64-w64-mingw32
    configure_wrapper=()
    cflags="-O2"
    ;;
  *) usage ;;
esac
case "$package" in
  zlib | xz-utils) ;;
  *) usage ;;
esac
command -v "$cc" >/dev/null || {
  echo "$0: the compiler $cc is not installed" >&2
  exit 1
}

as_root=()
[[ $(id -u) -eq 0 ]] || as_root=(sudo)

# The deb-src entry: the system's entries for Debian's archive with Types: deb-src,
# in a file of its own.
source_list=/etc/apt/sources.list.d/ostrak-deb-src.sources
system_list=/etc/apt/sources.list.d/debian.sources
ensure_deb_src() {
  if grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return
  fi
  [[ -f "$system_list" ]] || {
    echo "$0: no $system_list to take the archive's entries from" >&2
    exit 1
  }
  echo "Adding the source entries of Debian's archive ($source_list)" >&2
  sed -E 's/^Types:.*/Types: deb-src/' "$system_list" | "${as_root[@]}" tee "$source_list" >/dev/null
  "${as_root[@]}" apt-get update -qq
}

# dpkg-source unpacks what apt-get source fetches.
if ! command -v dpkg-source >/dev/null; then
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends \
    dpkg-dev >/dev/null
fi
ensure_deb_src

cache_root=${OSTRAK_LIBRARY_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/ostrak/libraries}
compiler_version=$("$cc" --version 2>/dev/null | sed -n 1p)
# The cache folder of a version (its epoch left out, as in Debian's file names).
prefix_of() { echo "$cache_root/$toolchain/${package}_${1#*:}"; }
is_cached() { [[ -f "$1/.built" && "$(cat "$1/.built")" == "$compiler_version" ]]; }

# The versions the archive offers, newest first. The newest one built before is
# taken from the cache without asking the archive anything. Otherwise each is fetched
# in turn: a mirror may lack the sources of a version (those of a security update,
# say), and then the next one is tried.
mapfile -t versions < <(apt-cache showsrc --only-source "$package" 2>/dev/null |
  sed -n 's/^Version: //p' | sort -u | sort -r -V)
if [[ ${#versions[@]} -eq 0 ]]; then
  # The package lists cannot be read (apt-get may be updating them): a build kept
  # from before still serves.
  for kept in $(find "$cache_root/$toolchain" -maxdepth 1 -name "${package}_*" 2>/dev/null | sort -r -V); do
    if is_cached "$kept"; then
      echo "$kept"
      exit 0
    fi
  done
  echo "$0: apt-get finds no source package $package" >&2
  exit 1
fi
for candidate in "${versions[@]}"; do
  if is_cached "$(prefix_of "$candidate")"; then
    prefix_of "$candidate"
    exit 0
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
version=""
for candidate in "${versions[@]}"; do
  if (cd "$work" && apt-get source -qq "$package=$candidate" >"$work/fetch.log" 2>&1); then
    version=$candidate
    break
  fi
  echo "The sources of $package $candidate cannot be fetched; trying an older version" >&2
  rm -rf "${work:?}"/*
done
[[ -n "$version" ]] || {
  echo "$0: no version of $package could be fetched" >&2
  exit 1
}
prefix=$(prefix_of "$version")
echo "Building $package $version with $toolchain" >&2
source_dir=$(find "$work" -mindepth 1 -maxdepth 1 -type d | sed -n 1p)
stage=$work/stage
mkdir -p "$stage/include" "$stage/lib"

# zlib: its library sources compiled one by one, which every C compiler takes
# without zlib's own configure script.
build_zlib() {
  local objects=() source
  for source in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast \
    inflate inftrees trees uncompr zutil; do
    # shellcheck disable=SC2086 # cflags holds several options
    "$cc" $cflags -DHAVE_UNISTD_H -DHAVE_STDARG_H -c "$source_dir/$source.c" -o "$work/$source.o"
    objects+=("$work/$source.o")
  done
  "$ar" rc "$stage/lib/libz.a" "${objects[@]}"
  "$ranlib" "$stage/lib/libz.a"
  # The installed zconf.h takes the two choices made above for whoever includes it,
  # as zlib's configure script writes it: z_off_t must be the same type on both
  # sides.
  cp "$source_dir/zlib.h" "$stage/include/"
  sed -E 's/^#ifdef (HAVE_UNISTD_H|HAVE_STDARG_H)\b.*/#if 1/' "$source_dir/zconf.h" \
    >"$stage/include/zconf.h"
}

# liblzma alone, from xz-utils' configure script: no programs, no threads (the web
# build has none), no translations.
build_xz_utils() {
  local build=$work/build
  mkdir -p "$build"
  (
    cd "$build"
    CFLAGS="$cflags" "${configure_wrapper[@]}" "$source_dir/configure" --host="$host" \
      --prefix="$stage" --disable-shared --enable-static --disable-threads --disable-nls \
      --disable-xz --disable-xzdec --disable-lzmadec --disable-lzmainfo --disable-lzma-links \
      --disable-scripts --disable-doc CC="$cc" AR="$ar" RANLIB="$ranlib" &&
      make -C src/liblzma -j2 && make -C src/liblzma install
  ) >"$work/build.log" 2>&1 || {
    tail -n 40 "$work/build.log" >&2
    echo "$0: building liblzma failed" >&2
    exit 1
  }
  rm -rf "$stage/lib/pkgconfig" "$stage/lib/"*.la
}

case "$package" in
  zlib) build_zlib ;;
  xz-utils) build_xz_utils ;;
esac

rm -rf "$prefix"
mkdir -p "$(dirname "$prefix")"
cp -r "$stage" "$prefix"
printf '%s\n' "$compiler_version" >"$prefix/.built"
echo "$prefix"
