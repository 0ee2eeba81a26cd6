#!/usr/bin/env bash
# Zips the Windows build's install into
# WINDOWS_BUILD/dunmarrow-VERSION-windows-x64.zip so that the same sources
# give the same bytes: the programs stripped and dated, and every entry
# dated, by the build's date (DUNMARROW_SOURCE_DATE_EPOCH, the Debian
# package's); entries in byte order; no extra fields (-X: no owner, no
# second time stamp); times in UTC.
#   scripts/windows-zip.sh WINDOWS_BUILD
set -euo pipefail
# The folders CMake creates take their modes from the umask.
umask 022
build=$(realpath "$1")
fail() { echo "windows-zip: $*" >&2; exit 1; }

setting() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
epoch=$(setting DUNMARROW_SOURCE_DATE_EPOCH)
zip_name=$(setting DUNMARROW_WINDOWS_ZIP)
[ -n "$epoch" ] && [ -n "$zip_name" ] || fail "$build is no Windows build (make windows makes one)"
[ -n "$(setting DUNMARROW_EXAMPLE_ARCHIVE)" ] ||
  fail "$build names no example archive (configure it with -DDUNMARROW_EXAMPLE_ARCHIVE=build/examples/example.dat)"

staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
# strip dates a Windows program afresh: by the clock, or by SOURCE_DATE_EPOCH.
SOURCE_DATE_EPOCH=$epoch cmake --install "$build" --prefix "$staging" --strip >/dev/null
find "$staging" -exec touch -h -d "@$epoch" {} +
rm -f "$build/$zip_name"
(cd "$staging" && find . -mindepth 1 | sed 's|^\./||' | LC_ALL=C sort |
  TZ=UTC zip -X -q -9 "$build/$zip_name" -@)
echo "windows-zip: $build/$zip_name"
