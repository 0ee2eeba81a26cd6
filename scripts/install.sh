#!/usr/bin/env bash
# Installs the build under PREFIX (with DESTDIR in front, when set) and
# records what it wrote in BUILD/installed_files.txt, which
# scripts/uninstall.sh reads: CMake's own install_manifest.txt is written
# again by every install from the build folder, cpack's too.
#   scripts/install.sh BUILD PREFIX
# The record holds every file where it went (DESTDIR included), one a line,
# and every folder the install had to create, with a "/" at its end; it
# keeps what earlier installs elsewhere recorded.
set -euo pipefail
build=$1
# The same folder however it is written (a trailing "/", "..", a relative
# path), so that the uninstall finds it under the name it is given.
prefix=$(realpath -ms "$2")
destdir=${DESTDIR:+$(realpath -ms "$DESTDIR")}
destdir=${destdir%/}
record="$build/installed_files.txt"
# The folders CMake creates take their modes from the umask.
umask 022

# What the install will write, from an install into a scratch folder, so
# that the folders missing before the real one are known.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR="$stage" cmake --install "$build" --prefix "$prefix" >/dev/null
created=()
declare -A seen=()
while IFS= read -r file; do
  [ -n "$file" ] || continue
  folder=$(dirname "$destdir$file")
  while [ "$folder" != / ] && [ ! -e "$folder" ] && [ -z "${seen[$folder]:-}" ]; do
    seen[$folder]=1
    created+=("$folder/")
    folder=$(dirname "$folder")
  done
done < <(cat "$build/install_manifest.txt"; echo)

DESTDIR="$destdir" cmake --install "$build" --prefix "$prefix"
{
  cat "$record" 2>/dev/null || true
  while IFS= read -r file; do
    [ -z "$file" ] || printf '%s\n' "$destdir$file"
  done < <(cat "$build/install_manifest.txt"; echo)
  [ ${#created[@]} -eq 0 ] || printf '%s\n' "${created[@]}"
} | grep -v '^$' | LC_ALL=C sort -u >"$record.new"
mv "$record.new" "$record"
