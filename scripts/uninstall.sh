#!/usr/bin/env bash
# Removes what `make install` put under PREFIX (with DESTDIR in front, when
# set): scripts/uninstall.sh BUILD PREFIX
# The files are those scripts/install.sh recorded in BUILD/installed_files.txt
# under that folder; nothing is built or installed to learn them. Only files
# are removed, then the package's own folders under share/doc if they are
# left empty; bin/ and the manual folders stay. The record keeps the
# installs made elsewhere.
set -euo pipefail
build=$1
prefix=$2
target="${DESTDIR:-}$prefix"
record="$build/installed_files.txt"
if [ ! -f "$record" ]; then
  echo "Nothing removed: no install is recorded in $record (make install writes it)" >&2
  exit 1
fi

removed=0
kept=()
while IFS= read -r file; do
  if [[ "$file" != "$target/"* ]]; then
    kept+=("$file")
    continue
  fi
  if [ -e "$file" ] || [ -L "$file" ]; then
    rm -f "$file"
    echo "Removed $file"
    removed=$((removed + 1))
  fi
  # The package's own folders under share/doc, deepest first, if nothing
  # else is in them.
  folder=$(dirname "$file")
  while [[ "$folder" == "$target/share/doc/"* ]] && rmdir "$folder" 2>/dev/null; do
    folder=$(dirname "$folder")
  done
done <"$record"
# The record stays, emptied of this folder, so that another uninstall says
# that nothing is left there.
if [ ${#kept[@]} -gt 0 ]; then
  printf '%s\n' "${kept[@]}" >"$record"
else
  : >"$record"
fi
[ "$removed" -gt 0 ] || echo "Nothing of dunmarrow is installed under $target"
