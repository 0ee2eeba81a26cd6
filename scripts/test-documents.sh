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
#   none but src/pack includes src/picture, the packer's alone; and no two
#   files of src/ include each other;
# - every example of README.md and of the manual pages' EXAMPLES runs as
#   written on the example archive, with the programs of BUILD_DIR (below,
#   "The examples").
# (The lines the programs print that the README quotes, and its recipe
# against the lister's help, are checked by tests/docs/readme_cli_test.cpp.)
#   scripts/test-documents.sh [SOURCE_DIR [BUILD_DIR]]
set -euo pipefail
source_dir=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$source_dir"
build_dir=$(cd "${2:-build}" 2>/dev/null && pwd) || build_dir=${2:-build}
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
layers=$(grep -oE '^\| `src/[a-z_]+` \|' HACKING.md | sed -E 's/^\| `src\/([a-z_]+)` \|$/\1/')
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
  done < <(grep -oE '^#include "[a-z_]+/' src/"$layer"/* | sed -E 's/#include "([a-z_]+)\/$/\1/' | sort -u)
done

# The picture readers sit above archive for the packer alone: the unpacker
# and the lister, beside it, link neither picture library.
for file in $(grep -rlE '^#include "picture/' src | grep -vE '^src/(pack|picture)/' || true); do
  fail "$file includes picture/, which HACKING.md gives to the packer alone"
done

# No two files include each other, a header and the files that implement it
# (NAME.h, NAME.cpp, NAME_posix.cpp, NAME_win32.cpp, NAME_test_hooks.h)
# counted as one.
while read -r one other; do
  fail "src/$one and src/$other include each other"
done < <(grep -oE '^#include "[a-z_]+/[a-z0-9_]+\.h"' src/*/*.cpp src/*/*.h |
           sed -E 's/^src\/([a-z_]+\/[a-z0-9_]+)\.(h|cpp):#include "([^"]+)\.h"$/\1 \3/; s/_(posix|win32|test_hooks) / /; s/_test_hooks$//' |
           awk '$1 != $2 { seen[$1 " " $2] = 1 }
                END { for (pair in seen) { split(pair, m, " "); if (m[1] < m[2] && (m[2] " " m[1]) in seen) print m[1], m[2] } }')

# The examples. A block of commands is README.md's indented code block or
# the lines between .nf and .fi in a manual page's EXAMPLES. Each runs in a
# fresh folder holding a copy of the example archive as game.dat, with the
# built programs first on PATH, one complete command at a time in one bash
# (pipefail on, standard input empty); a command fails when it ends with a
# status other than 0 or writes to standard error. The last line before a
# block (in a manual page, a comment line between the block before and this
# one) may say otherwise, and nothing else does:
#   <!-- not run: REASON -->                       .\" not run: REASON
#   <!-- run with the example archive as NAME -->  .\" run with the example archive as NAME
# NAME is where the copy goes, from the folder the block starts in; an
# absolute NAME (where the package installs the archive) is a copy
# elsewhere, and the block's commands are given the copy's path for it.
# ", unpacked" after NAME: the folder already holds the archive unpacked,
# its folders made first by the lister, as the README's recipe makes them.
example_archive=$build_dir/examples/example.dat
examples_run=0
run_block() { # DOCUMENT LINE MARKER BLOCK
  local document=$1 line=$2 marker=$3 block=$4 name unpacked='' scratch work archive
  case $marker in
  'not run: '?*) return ;;
  '') name=game.dat ;;
  'run with the example archive as '?*)
    name=${marker#run with the example archive as }
    case $name in *', unpacked') unpacked=yes; name=${name%, unpacked} ;; esac ;;
  *) fail "$document, the block at line $line: its marker \"$marker\" is neither \"not run: REASON\" nor \"run with the example archive as NAME\""; return ;;
  esac
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/test-documents.XXXXXX")
  work=$scratch/work
  mkdir "$work"
  case $name in
  /*) archive=$scratch/installed$name
      block=${block//"$name"/"$archive"} ;;
  *) archive=$work/$name ;;
  esac
  mkdir -p "$(dirname "$archive")"
  cp "$example_archive" "$archive"
  if [ -n "$unpacked" ] &&
     ! (cd "$work" && "$build_dir/dunmarrow-list" --folders -0 "$archive" | xargs -0r mkdir -p -- &&
        "$build_dir/dunmarrow" "$archive") >/dev/null 2>&1; then
    fail "$document, the block at line $line: the example archive does not unpack"
    rm -rf "$scratch"; return
  fi
  # The block cut into complete commands, each run and judged in turn.
  local script=$scratch/block.sh command='' number=0 text
  {
    echo 'set -o pipefail'
    echo "cd '$work' || exit 1"
    while IFS= read -r text || [ -n "$text" ]; do
      command+=$text$'\n'
      bash -n <<<"$command" 2>/dev/null || continue
      number=$((number + 1))
      printf '%s' "$command" >"$scratch/command.$number"
      printf '{ :\n%s} >"%s/out" 2>"%s/err" </dev/null\n' "$command" "$scratch" "$scratch"
      printf 'status=$?; [ "$status" = 0 ] && ! [ -s "%s/err" ] || { echo "%s $status"; exit 1; }\n' \
        "$scratch" "$number"
      command=''
    done <<<"$block"
  } >"$script"
  [ -z "$command" ] || { fail "$document, the block at line $line does not end its last command: $command"; rm -rf "$scratch"; return; }
  local verdict number_failed status
  verdict=$(PATH="$build_dir:$PATH" timeout 60 bash --noprofile --norc "$script" 2>/dev/null) || {
    read -r number_failed status <<<"$verdict"
    if [ -n "${number_failed:-}" ]; then
      fail "$document, the block at line $line: \`$(tr '\n' ' ' <"$scratch/command.$number_failed" | sed 's/ *$//')\` ended with status $status$( [ -s "$scratch/err" ] && printf ', saying "%s"' "$(head -n 1 "$scratch/err")")"
    else
      fail "$document, the block at line $line did not run to its end (timed out, or a command left the shell)"
    fi
  }
  examples_run=$((examples_run + 1))
  rm -rf "$scratch"
}

# README.md: an indented code block starts after a blank line or a marker.
readme_blocks() {
  awk '
    function flush() { if (block != "") { printf "%d\037%s\037", start, marker; printf "%s", block; printf "%c", 0 } block = ""; marker = "" }
    /^    / && (previous ~ /^[ \t]*$/ || previous ~ /^<!--.*-->$/ || block != "") {
      if (block == "") { start = NR; marker = candidate }
      block = block substr($0, 5) "\n"; previous = $0; next
    }
    { flush() }
    /^<!-- .* -->$/ { candidate = $0; sub(/^<!-- /, "", candidate); sub(/ -->$/, "", candidate); previous = $0; next }
    !/^[ \t]*$/ { candidate = "" }
    { previous = $0 }
    END { flush() }' README.md
}
# A manual page's EXAMPLES: the text lines between .nf and .fi, roff's
# escapes for a minus and a backslash undone.
page_blocks() { # PAGE
  awk '
    /^\.SH / { inside = ($0 ~ /^\.SH EXAMPLES/); next }
    !inside { next }
    /^\.\\" / { candidate = $0; sub(/^\.\\" /, "", candidate); next }
    /^\.nf/ { start = NR; block = ""; open = 1; next }
    /^\.fi/ && open { printf "%d\037%s\037", start, candidate; printf "%s", block; printf "%c", 0; open = 0; candidate = ""; next }
    open && !/^\./ { line = $0; gsub(/\\-/, "-", line); gsub(/\\e/, "\\", line); gsub(/\\&/, "", line); block = block line "\n" }' "$1"
}

if [ ! -x "$build_dir/dunmarrow" ] || [ ! -x "$build_dir/dunmarrow-list" ] || [ ! -x "$build_dir/dunmarrow-pack" ] ||
   [ ! -f "$example_archive" ]; then
  fail "the examples run with the programs and the example archive built in $build_dir, which are not there (make build)"
else
  while IFS=$'\037' read -r -d '' line marker block; do
    run_block README.md "$line" "$marker" "$block"
  done < <(readme_blocks)
  for page in docs/*.1.in; do
    while IFS=$'\037' read -r -d '' line marker block; do
      run_block "$page" "$line" "$marker" "$block"
    done < <(page_blocks "$page")
  done
  [ "$examples_run" -gt 5 ] || fail "only $examples_run examples ran: the check no longer finds the documents' blocks"
fi

[ "$failures" = 0 ] || exit 1
echo "test-documents: HACKING.md, fuzz/README.md and the manual pages name what is there; the layers include only what is below them; $examples_run examples of README.md and the manual pages run as written"
