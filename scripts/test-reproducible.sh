#!/usr/bin/env bash
# Checks that the packages are reproducible: the Debian package of BUILD
# and the Windows zip of WINDOWS_BUILD, as make package and
# make package-windows left them, are byte for byte those that the same
# targets make from nothing in two new folders (another path, so no folder
# name may leak in; later, so no clock may; without the tests, which must
# change nothing; under another time zone and umask 077, so neither may).
#   scripts/test-reproducible.sh BUILD WINDOWS_BUILD
set -euo pipefail
build=$(realpath "$1")
windows_build=$(realpath "$2")
source_dir=$(cd "$(dirname "$0")/.." && pwd)
fail() { echo "test-reproducible: $*" >&2; exit 1; }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb="dunmarrow_${version}_amd64.deb"
zip="dunmarrow-${version}-windows-x64.zip"
[ -f "$build/$deb" ] || fail "$build has no $deb (make package makes it)"
[ -f "$windows_build/$zip" ] || fail "$windows_build has no $zip (make package-windows makes it)"

# Inside the source tree, as every build folder is (and ignored by git).
again=$(mktemp -d "$source_dir/build-reproducible.XXXXXX")
trap 'rm -rf "$again"' EXIT
log="$again/make.log"
(umask 077 && TZ=Pacific/Kiritimati ${MAKE:-make} --no-print-directory -C "$source_dir" \
  package package-windows BUILD="$again/build" WINDOWS_BUILD="$again/windows" >"$log" 2>&1) ||
  fail "make package package-windows in a new folder failed:"$'\n'"$(tail -n 20 "$log")"

# On a difference, the files that differ, so that the cause can be found.
differing_files() {
  local side file
  for side in first second; do
    mkdir "$again/$side"
    [ "$side" = first ] && file=$1 || file=$2
    if [ "${file##*.}" = deb ]; then
      (cd "$again/$side" && ar x "$file" && mkdir data control &&
        tar -xzf data.tar.gz -C data && tar -xzf control.tar.gz -C control && tar -tvzf data.tar.gz >data.list)
    else
      (cd "$again/$side" && cmake -E tar xf "$file" && unzip -Z -v "$file" >zip.list)
    fi
  done
  diff -r "$again/first" "$again/second" | head -n 20 || true
}
for package in "$build/$deb:$again/build/$deb" "$windows_build/$zip:$again/windows/$zip"; do
  first=${package%%:*}
  second=${package#*:}
  difference=$(cmp "$first" "$second" 2>&1) ||
    fail "$(basename "$first") is not the same when built again: $difference"$'\n'"$(differing_files "$first" "$second")"
done
echo "test-reproducible: $deb and $zip are the same bytes when built again"
