#!/usr/bin/env bash
# What writing edited pictures back costs a plain pack: the benchmark
# archive is unpacked once into a folder (not timed), and a second folder
# beside it (hard links to the first, so nothing of the first changes)
# gets 20 of its textures re-saved as PNG with a few pixels painted, as
# BASE.png beside their containers (ImageMagick's convert, the first 20
# texture copies in byte order, DXT and ARGB8 alike). Every round packs the
# edited folder and the unedited one with dunmarrow-pack, each into a fresh
# file removed outside the timing, the order swapped every other round, on
# all processors and on one (taskset -c 0); it prints each side's median
# (with its spread), peak memory, processors busy and page faults, and the
# ratio edited / unedited of the medians. Before the rounds one pack of each
# checks that the pictures went back: the edited folder's archive must
# hold exactly the entries of the unedited one's (a PNG that went back is
# no entry of its own) and differ from it.
#   bench/write_back.sh [ROUNDS]      default 9
# BENCH_SHAPE the archive's shape (mixed, the default, or game), BENCH_ENTRIES
# its entries (default 300 for mixed, the game's 290), BENCH_OUT the folder
# for the archive, the trees and the outputs (default bench-out in the work
# tree), BENCH_SEED the seed (default 1), BENCH_BUILD the build folder
# (default bench-build).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BENCH_BUILD:-$root/bench-build}"
out="${BENCH_OUT:-$root/bench-out}"
seed="${BENCH_SEED:-1}"
shape="${BENCH_SHAPE:-mixed}"
case "$shape" in
  mixed) entries="${BENCH_ENTRIES:-300}" ;;
  game) entries="${BENCH_ENTRIES:-290}" ;;
  *) echo "BENCH_SHAPE is mixed or game, not $shape" >&2; exit 1 ;;
esac
rounds="${1:-9}"
command -v convert >/dev/null || { echo "convert is missing: apt-get install -y imagemagick" >&2; exit 1; }

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDUNMARROW_BENCH=ON -DDUNMARROW_WERROR=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}"

mkdir -p "$out"
name="write-back-$shape-seed$seed-$entries"
archive="$out/$name.dat"
[ -f "$archive" ] || "$build/bench/make_bench_archive" "$archive" "$seed" "$entries" "$shape"
tree="$out/$name-tree"
edited="$out/$name-edited"
if [ ! -f "$edited.complete" ]; then
  rm -rf "$tree" "$edited" && mkdir -p "$tree"
  (cd "$tree" && "$build/dunmarrow-list" --folders -0 "$archive" | xargs -0r mkdir -p -- &&
    "$build/dunmarrow" "$archive")
  cp -al "$tree" "$edited"
  # Three pixels painted in each, one of them in the first block.
  find "$edited" -type f \( -name '*.dds' -o -name '*.bmp' \) -printf '%P\n' | LC_ALL=C sort | head -n 20 |
    while read -r copy; do
      convert "$edited/$copy" -fill '#ff00ff' -draw 'point 1,1' -draw 'point 9,6' -draw 'point 30,17' \
        "PNG32:$edited/${copy%.*}.png"
    done
  touch "$edited.complete"
fi
pictures=$(find "$edited" -name '*.png' | wc -l)
echo "Packing $tree ($(du -sh "$tree" | cut -f1), $(find "$tree" -type f | wc -l) files) and beside it" \
  "the same with $pictures textures re-saved as PNG, $rounds rounds"

packed="$out/packed"
# The pictures went back: the same entries, other bytes.
(cd "$edited" && "$build/dunmarrow-pack" "$packed.edited" . >"$out/write-back.log" 2>&1) ||
  { echo "dunmarrow-pack failed on the edited tree: $(cat "$out/write-back.log")" >&2; exit 1; }
(cd "$tree" && "$build/dunmarrow-pack" "$packed.unedited" . >/dev/null 2>&1)
if [ "$("$build/dunmarrow-list" "$packed.edited" | wc -l)" != "$("$build/dunmarrow-list" "$packed.unedited" | wc -l)" ] ||
  cmp -s "$packed.edited" "$packed.unedited"; then
  echo "the packer did not write the PNGs back (it said: $(tr '\n' ' ' <"$out/write-back.log"))" >&2
  rm -f "$packed.edited" "$packed.unedited"
  exit 1
fi
echo "the edited tree's pack said: $(tr '\n' ' ' <"$out/write-back.log")"
rm -f "$packed.edited" "$packed.unedited" "$out/write-back.log"

run() {  # pin folder command... -> "seconds peak_kib busy faults"
  local pin="$1" folder="$2"
  shift 2
  rm -f "$packed" && sync
  local taskset=()
  [ -z "$pin" ] || taskset=(taskset -c "$pin")
  (cd "$folder" && "${taskset[@]}" /usr/bin/time -f '%e %M %U %S %R %F' -o "$out/time" "$@" >/dev/null 2>&1) ||
    { echo "failed in $folder: $*" >&2; exit 1; }
  awk '{busy = $1 > 0 ? ($3 + $4) / $1 : 0; printf "%s %s %.2f %d\n", $1, $2, busy, $5 + $6}' "$out/time"
}
stats() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {printf "median %s (min %s, max %s)", v[int((NR+1)/2)], v[1], v[NR]}'; }
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

pair() {  # label pin
  local label="$1" pin="$2"
  local command=("$build/dunmarrow-pack" "$packed" .)
  local ta=() tb=() ma=() mb=() ua=() ub=() fa=() fb=() ra rb t m u f
  for ((i = 0; i < rounds; i++)); do
    if ((i % 2 == 0)); then ra=$(run "$pin" "$edited" "${command[@]}"); rb=$(run "$pin" "$tree" "${command[@]}")
    else rb=$(run "$pin" "$tree" "${command[@]}"); ra=$(run "$pin" "$edited" "${command[@]}"); fi
    read -r t m u f <<<"$ra"; ta+=("$t") ma+=("$m") ua+=("$u") fa+=("$f")
    read -r t m u f <<<"$rb"; tb+=("$t") mb+=("$m") ub+=("$u") fb+=("$f")
  done
  echo "$label"
  echo "  edited:   $(stats "${ta[@]}") s, peak $(median "${ma[@]}") KiB, busy $(median "${ua[@]}"), page faults $(median "${fa[@]}")"
  echo "  unedited: $(stats "${tb[@]}") s, peak $(median "${mb[@]}") KiB, busy $(median "${ub[@]}"), page faults $(median "${fb[@]}")"
  awk -v a="$(median "${ta[@]}")" -v b="$(median "${tb[@]}")" 'BEGIN {printf "  edited / unedited: %.3f\n", a / b}'
}

pair "all $(nproc) processors" ""
pair "one processor (taskset -c 0)" 0
rm -f "$packed" "$out/time"
