#!/usr/bin/env bash
# Checks that the documents name what the source tree holds:
# - where HACKING.md says that a name is in a file ("`name` in `file`" or
#   "`name` (`file`"), the file exists and holds the name;
# - HACKING.md names every environment variable the command-line suite
#   reads;
# - fuzz/README.md describes every fuzz target, and says how many there are;
# - every manual page's SEE ALSO names every other page;
# - every `make TARGET` the documents name is a target of the Makefile;
# - no file of src/ includes a layer that HACKING.md's table of layers puts
#   above its own, nor the layer beside it (the top two sit side by side);
#   and none but src/pack includes src/picture, the packer's alone.
# (What the programs print, the README's examples and recipes, is checked
# against them by tests/docs/readme_cli_test.cpp.)
#   scripts/test-documents.sh [SOURCE_DIR]
set -euo pipefail
source_dir=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$source_dir"
failures=0
fail() { echo "test-documents: $*" >&2; failures=$((failures + 1)); }

# A file named in a document: its path from the top, or a name found once
# among the sources.
find_source() {
  if [ -f "$1" ]; then echo "$1"; return; fi
  local found
  found=$(find src tests bench fuzz examples -name "$(basename "$1")" -type f)
  [ "$(wc -l <<<"$found")" = 1 ] && [ -n "$found" ] && echo "$found"
}

# HACKING.md, its lines joined, so that a claim split over two is seen whole.
hacking=$(tr '\n' ' ' <HACKING.md | sed 's/  */ /g')
while read -r name file; do
  path=$(find_source "$file") || { fail "HACKING.md puts \`$name\` in $file, which is not in the tree"; continue; }
  grep -qw -- "$name" "$path" || fail "HACKING.md puts \`$name\` in $file, which does not hold it"
done < <(grep -oE '`[a-z_][a-z0-9_]*` (in |\()`[A-Za-z0-9_./-]+\.(cpp|h)`' <<<"$hacking" |
           sed -E 's/^`([^`]*)` (in |\()`([^`]*)`$/\1 \3/' | sort -u)

variables=$(grep -ohE 'getenv\("DUNMARROW_[A-Z_]+"' tests/support/*.cpp | sed 's/^getenv("//; s/"$//' | sort -u)
[ -n "$variables" ] || fail "the command-line suite reads no DUNMARROW_ variable: the check is out of date"
for variable in $variables; do
  grep -qF -- "\`$variable\`" HACKING.md || fail "HACKING.md does not name $variable, which the command-line suite reads"
done

count=0
for source in fuzz/*_fuzzer.cpp; do
  name=$(basename "$source" _fuzzer.cpp)
  count=$((count + 1))
  grep -q -- "^- \`$name\`:" fuzz/README.md || fail "fuzz/README.md does not describe the target $name"
done
words=(none one two three four five six seven eight nine ten eleven twelve)
said=$(grep -oE 'with [a-z]+ targets' fuzz/README.md || true)
[ -n "$said" ] || fail "fuzz/README.md does not say how many targets there are"
while read -r line; do
  [ -z "$line" ] || [ "$line" = "with ${words[$count]:-$count} targets" ] ||
    fail "fuzz/README.md says \"$line\"; there are $count"
done <<<"$said"

pages=$(cd docs && ls ./*.1.in | sed 's|^\./||; s/\.1\.in$//')
for page in $pages; do
  see_also=$(sed -n '/^\.SH SEE ALSO/,/^\.SH/p' "docs/$page.1.in" | sed 's/\\-/-/g')
  for other in $pages; do
    [ "$other" = "$page" ] && continue
    grep -qE "^\.BR $other \(1\)" <<<"$see_also" || fail "$page(1) does not name $other(1) in its SEE ALSO"
  done
done

# In backticks, or at the start of a line of a code block.
for target in $(grep -ohE '`make [a-z][a-z-]*|^    make [a-z][a-z-]*' HACKING.md README.md bench/README.md fuzz/README.md |
                 sed -E 's/^(`|    )make //' | sort -u); do
  grep -qE "^$target:" Makefile || fail "the documents name \`make $target\`, which the Makefile lacks"
done

# The table's rows from the top; the first two share a rank.
layers=$(grep -oE '^\| `src/[a-z]+` \|' HACKING.md | sed -E 's/^\| `src\/([a-z]+)` \|$/\1/')
[ "$(wc -w <<<"$layers")" -ge 3 ] || fail "HACKING.md's table of layers is not where this check looks"
declare -A rank
position=0
for layer in $layers; do
  position=$((position + 1))
  rank[$layer]=$((position < 2 ? 2 : position))
done
for layer in $layers; do
  [ -d "src/$layer" ] || { fail "HACKING.md names the layer src/$layer, which is not in the tree"; continue; }
  while IFS=: read -r file included; do
    [ "$included" = "$layer" ] && continue
    [ -n "${rank[$included]:-}" ] || { fail "$file includes $included/, a layer HACKING.md does not name"; continue; }
    [ "${rank[$included]}" -gt "${rank[$layer]}" ] || fail "$file includes $included/, which HACKING.md does not put below $layer"
  done < <(grep -oE '^#include "[a-z]+/' src/"$layer"/* | sed -E 's/#include "([a-z]+)\/$/\1/' | sort -u)
done

# The picture readers sit above archive for the packer alone: the unpacker
# and the lister, beside it, link neither picture library.
for file in $(grep -rlE '^#include "picture/' src | grep -vE '^src/(pack|picture)/' || true); do
  fail "$file includes picture/, which HACKING.md gives to the packer alone"
done

[ "$failures" = 0 ] || exit 1
echo "test-documents: HACKING.md, fuzz/README.md and the manual pages name what is there; the layers include only what is below them"
