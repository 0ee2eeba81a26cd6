#!/usr/bin/env bash
# Checks that every C++ file of the tree is as .clang-format lays it out,
# naming each one that is not; with --fix, lays them out instead.
#   scripts/check-format.sh [--fix]
# Layouts differ between clang-format's versions, so the check takes the
# one the tree was laid out with, Debian 12's clang-format 14.
set -euo pipefail
cd "$(dirname "$0")/.."
format=clang-format-14
command -v "$format" >/dev/null || format=clang-format
if ! "$format" --version 2>/dev/null | grep -q 'version 14\.'; then
  echo "check-format: clang-format 14 is missing: bash scripts/install-deps.sh test" >&2
  exit 1
fi
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = --fix ]; then
  "$format" -i "${files[@]}"
  exit 0
fi
strays=0
for file in "${files[@]}"; do
  if ! "$format" "$file" | cmp -s - "$file"; then
    echo "check-format: $file strays from .clang-format (make format lays it out)" >&2
    strays=$((strays + 1))
  fi
done
[ "$strays" -eq 0 ] || exit 1
echo "check-format: every C++ file follows .clang-format"
