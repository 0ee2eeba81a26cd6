#!/usr/bin/env bash
# Builds the picture libraries of the Windows programs, which Debian has no
# mingw-w64 package of, from Debian's own source packages at fixed versions:
# libspng (PNG reading, over the mingw-w64 zlib of libz-mingw-w64-dev) and
# libsquish (DXT encoding), static, with the cross compiler, into
# WINDOWS_BUILD/debian-libraries (include/, lib/, and licenses/ with each
# library's licence as its source package has it). The toolchain file puts
# that folder on CMake's find root.
#   scripts/windows-libraries.sh WINDOWS_BUILD
# The sources come through apt alone: apt-get source, with a sources list
# and apt state of this script's own in WINDOWS_BUILD/debian-sources, so
# that the machine's apt configuration is neither read for its lists nor
# changed. apt checks the signed Sources index against Debian's archive
# keyring and each file against the index; dpkg-source checks the tarballs
# against the .dsc. A folder that holds the libraries of these versions
# and flags already is left as it is, without reaching the network.
# DEBIAN_SOURCE_MIRROR names another Debian mirror (default deb.debian.org).
set -euo pipefail
umask 022
fail() { echo "windows-libraries: $*" >&2; exit 1; }
[ $# -eq 1 ] || fail "usage: scripts/windows-libraries.sh WINDOWS_BUILD"
mkdir -p "$1"
build=$(realpath "$1")

spng_version=0.7.3-3
squish_version=1.15-3
triple=x86_64-w64-mingw32
cc=$triple-gcc-posix
cxx=$triple-g++-posix
ar=$triple-ar
# As Debian builds them for amd64, less what a static Windows library cannot
# have: libspng without its architecture-specific paths (Debian's
# enable_opt=false), libsquish with plain float arithmetic (Debian's
# USE_SSE=0; SSE2 scalar code either way, as on every x86-64) but without
# OpenMP, which only spreads its whole-image calls over threads that the
# packer's workers already are. -ffile-prefix-map keeps the build's folder
# out of the objects, so that another folder gives the same bytes.
common_flags="-O2 -ffile-prefix-map=$build=."
spng_flags="$common_flags -DSPNG_STATIC -DSPNG_DISABLE_OPT"
squish_flags="$common_flags -DSQUISH_USE_SSE=0"
stamp_text="libspng $spng_version: $spng_flags
libsquish $squish_version: $squish_flags
$($cc --version | head -n 1)"

prefix=$build/debian-libraries
stamp=$prefix/built-from.txt
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$stamp_text" ] &&
  [ -f "$prefix/lib/libspng.a" ] && [ -f "$prefix/lib/libsquish.a" ]; then
  exit 0
fi
for tool in "$cc" "$cxx" "$ar" apt-get dpkg-source; do
  command -v "$tool" >/dev/null || fail "$tool is missing; install it with: scripts/install-deps.sh windows"
done
[ -f /usr/$triple/include/zlib.h ] || fail "zlib for mingw-w64 is missing; install it with: scripts/install-deps.sh windows"

sources=$build/debian-sources
rm -rf "$sources" "$prefix"
mkdir -p "$sources/lists/partial" "$sources/cache/archives/partial" "$sources/unpacked"
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
[ -f "$keyring" ] || fail "$keyring is missing; install it with: apt-get install -y debian-archive-keyring"
echo "deb-src [signed-by=$keyring] ${DEBIAN_SOURCE_MIRROR:-http://deb.debian.org/debian} bookworm main" \
  >"$sources/sources.list"
apt_options=(-o "Dir::Etc::SourceList=$sources/sources.list" -o Dir::Etc::SourceParts=-
  -o "Dir::State::Lists=$sources/lists" -o "Dir::Cache=$sources/cache" -o Acquire::Languages=none)
echo "windows-libraries: fetching libspng $spng_version and libsquish $squish_version with apt-get source"
apt-get "${apt_options[@]}" -q update >"$sources/apt.log" 2>&1 ||
  fail "apt-get update of Debian's source index failed:"$'\n'"$(tail -n 5 "$sources/apt.log")"
(cd "$sources/unpacked" &&
  apt-get "${apt_options[@]}" -q source "libspng=$spng_version" "libsquish=$squish_version") \
  >>"$sources/apt.log" 2>&1 ||
  fail "apt-get source failed:"$'\n'"$(tail -n 5 "$sources/apt.log")"
spng_source=$sources/unpacked/libspng-${spng_version%-*}
squish_source=$sources/unpacked/libsquish-${squish_version%-*}
[ -f "$spng_source/spng/spng.c" ] && [ -f "$squish_source/squish.cpp" ] ||
  fail "apt-get source left no libspng or libsquish sources in $sources/unpacked"

mkdir -p "$prefix/include" "$prefix/lib" "$prefix/licenses" "$sources/objects/spng" "$sources/objects/squish"
# Each object archived by its name alone, in a fixed order; ar's D mode
# (Debian's default) writes no dates, owners or modes.
$cc $spng_flags -c "$spng_source/spng/spng.c" -o "$sources/objects/spng/spng.o"
$ar rcD "$prefix/lib/libspng.a" "$sources/objects/spng/spng.o"
squish_objects=()
for unit in alpha clusterfit colourblock colourfit colourset maths rangefit singlecolourfit squish; do
  $cxx $squish_flags -c "$squish_source/$unit.cpp" -o "$sources/objects/squish/$unit.o"
  squish_objects+=("$sources/objects/squish/$unit.o")
done
$ar rcD "$prefix/lib/libsquish.a" "${squish_objects[@]}"
cp "$spng_source/spng/spng.h" "$squish_source/squish.h" "$prefix/include/"
cp "$spng_source/LICENSE" "$prefix/licenses/libspng.txt"
cp "$spng_source/debian/copyright" "$prefix/licenses/libspng-copyright.txt"
cp "$squish_source/LICENSE.txt" "$prefix/licenses/libsquish.txt"
printf '%s\n' "$stamp_text" >"$stamp"
echo "windows-libraries: $prefix"
