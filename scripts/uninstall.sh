#!/usr/bin/env bash
# Removes what `make install` put under PREFIX (with DESTDIR in front, when
# set): scripts/uninstall.sh BUILD PREFIX
# The files are those scripts/install.sh recorded in BUILD/installed_files.txt
# under that folder; nothing is built or installed to learn them. After the
# files, the folders that the install created there (and above it, when it
# created DESTDIR or PREFIX too) are removed when they are left empty, and
# so are the package's own folders under share/doc. The record keeps the
# installs made elsewhere, and the folders it created that are not empty.
set -euo pipefail
build=$1
# Written as scripts/install.sh writes them.
prefix=$(realpath -ms "$2")
destdir=${DESTDIR:+$(realpath -ms "$DESTDIR")}
destdir=${destdir%/}
target="$destdir$prefix"
record="$build/installed_files.txt"
if [ ! -f "$record" ]; then
  echo "Nothing removed: no install is recorded in $record (make install writes it)" >&2
  exit 1
fi

removed=0
kept=()
folders=()
while IFS= read -r line; do
  if [[ "$line" == */ ]]; then
    # A folder the install created: this uninstall's when it is the
    # target, under it or above it.
    folder=${line%/}
    if [[ "$target" == "$folder" || "$target/" == "$folder/"* || "$folder" == "$target/"* ]]; then
      folders+=("$folder")
    else
      kept+=("$line")
    fi
    continue
  fi
  if [[ "$line" != "$target/"* ]]; then
    kept+=("$line")
    continue
  fi
  if [ -e "$line" ] || [ -L "$line" ]; then
    rm -f "$line"
    echo "Removed $line"
    removed=$((removed + 1))
  fi
  # The package's own folders under share/doc, deepest first, if nothing
  # else is in them.
  folder=$(dirname "$line")
  while [[ "$folder" == "$target/share/doc/"* ]] && rmdir "$folder" 2>/dev/null; do
    echo "Removed $folder/"
    folder=$(dirname "$folder")
  done
done <"$record"
# Deepest first: a folder sorts before everything in it. One that is not
# empty (something else was put in it) stays, and so does its line.
if [ ${#folders[@]} -gt 0 ]; then
  while IFS= read -r folder; do
    if [ ! -d "$folder" ]; then
      continue
    elif rmdir "$folder" 2>/dev/null; then
      echo "Removed $folder/"
    else
      kept+=("$folder/")
    fi
  done < <(printf '%s\n' "${folders[@]}" | LC_ALL=C sort -r)
fi
# The record stays, emptied of this folder, so that another uninstall says
# that nothing is left there.
if [ ${#kept[@]} -gt 0 ]; then
  printf '%s\n' "${kept[@]}" | LC_ALL=C sort -u >"$record"
else
  : >"$record"
fi
[ "$removed" -gt 0 ] || echo "Nothing of dunmarrow is installed under $target"
