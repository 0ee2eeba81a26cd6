#!/usr/bin/env bash
# Removes what `make install` put under PREFIX (with DESTDIR in front, when
# set): scripts/uninstall.sh BUILD PREFIX
# The list of files is the install itself, staged afresh into a scratch
# folder, so that it holds whatever this build installs, whatever install
# ran last in the build folder. Only files are removed, then the package's
# own folders under share/doc if they are left empty; bin/ and the manual
# folders stay.
set -euo pipefail
build=$1
prefix=$2
target="${DESTDIR:-}$prefix"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
DESTDIR= cmake --install "$build" --prefix "$scratch" >/dev/null

removed=0
while IFS= read -r -d '' file; do
  relative=${file#"$scratch"/}
  if [ -e "$target/$relative" ] || [ -L "$target/$relative" ]; then
    rm -f "$target/$relative"
    echo "Removed $target/$relative"
    removed=$((removed + 1))
  fi
done < <(find "$scratch" \( -type f -o -type l \) -print0)
# Folders of the package's own, deepest first, if nothing else is in them.
while IFS= read -r -d '' folder; do
  relative=${folder#"$scratch"/}
  rmdir "$target/$relative" 2>/dev/null || true
done < <(find "$scratch/share/doc" -mindepth 1 -depth -type d -print0 2>/dev/null)
[ "$removed" -gt 0 ] || echo "Nothing of dunmarrow is installed under $target"
