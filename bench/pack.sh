#!/usr/bin/env bash
# Packing, paired run by run against tar: the benchmark archive is unpacked
# once into a folder (not timed), then every round packs that folder with
# dunmarrow-pack and with tar at the same level (6), each into a fresh file
# removed outside the timing, the order swapped every other round:
#   all processors   dunmarrow-pack OUT .   against   tar -I 'pigz -6' -cf OUT .
#   one processor    the same under taskset -c 0   against   tar czf OUT .
#   --like           dunmarrow-pack --like ARCHIVE OUT .   against   dunmarrow-pack OUT .
#                    on all processors: what laying the archive out like the
#                    original costs (its table read, each compressed entry of
#                    it inflated once to tell whether its unpack was whole)
# It prints each side's median time (with its spread) and peak memory, and
# the ratio of the medians.
#   bench/pack.sh [ROUNDS]      default 9
# BENCH_OUT names the folder for the archive, the unpacked tree and the
# outputs (default bench-out in the work tree), BENCH_SEED the archive's seed
# (default 1), BENCH_BUILD the build folder (default bench-build).
# Needs pigz (bash scripts/install-deps.sh bench).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BENCH_BUILD:-$root/bench-build}"
out="${BENCH_OUT:-$root/bench-out}"
seed="${BENCH_SEED:-1}"
rounds="${1:-9}"
command -v pigz >/dev/null || { echo "pigz is missing: bash scripts/install-deps.sh bench" >&2; exit 1; }

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDUNMARROW_BENCH=ON -DDUNMARROW_WERROR=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}"

mkdir -p "$out"
archive="$out/bench-seed$seed.dat"
[ -f "$archive" ] || "$build/bench/make_bench_archive" "$archive" "$seed"
tree="$out/pack-tree-seed$seed"
if [ ! -f "$tree.complete" ]; then
  rm -rf "$tree" && mkdir -p "$tree"
  (cd "$tree" && "$build/dunmarrow" "$archive")
  touch "$tree.complete"
fi
echo "Packing $tree ($(du -sh "$tree" | cut -f1), $(find "$tree" -type f | wc -l) files), $rounds rounds"

packed="$out/packed"
run() {  # pin command... -> "seconds peak_kib busy faults"
  local pin="$1"
  shift
  rm -f "$packed" && sync
  local taskset=()
  [ -z "$pin" ] || taskset=(taskset -c "$pin")
  (cd "$tree" && "${taskset[@]}" /usr/bin/time -f '%e %M %U %S %R %F' -o "$out/time" "$@" >/dev/null 2>&1) ||
    { echo "failed: $*" >&2; exit 1; }
  # Processors busy: user and system time over wall time; page faults:
  # minor and major.
  awk '{busy = $1 > 0 ? ($3 + $4) / $1 : 0; printf "%s %s %.2f %d\n", $1, $2, busy, $5 + $6}' "$out/time"
}
stats() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {printf "median %s (min %s, max %s)", v[int((NR+1)/2)], v[1], v[NR]}'; }
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

pair() {  # label pin -- program... -- yardstick...
  local label="$1" pin="$2"
  shift 3
  local a=() b=()
  while [ "$1" != -- ]; do a+=("$1"); shift; done
  shift
  b=("$@")
  local ta=() tb=() ma=() mb=() ua=() ub=() fa=() fb=() ra rb t m u f
  for ((i = 0; i < rounds; i++)); do
    if ((i % 2 == 0)); then ra=$(run "$pin" "${a[@]}"); rb=$(run "$pin" "${b[@]}")
    else rb=$(run "$pin" "${b[@]}"); ra=$(run "$pin" "${a[@]}"); fi
    read -r t m u f <<<"$ra"; ta+=("$t") ma+=("$m") ua+=("$u") fa+=("$f")
    read -r t m u f <<<"$rb"; tb+=("$t") mb+=("$m") ub+=("$u") fb+=("$f")
  done
  echo "$label"
  echo "  ${a[*]}: $(stats "${ta[@]}") s, peak $(median "${ma[@]}") KiB, busy $(median "${ua[@]}"), page faults $(median "${fa[@]}")"
  echo "  ${b[*]}: $(stats "${tb[@]}") s, peak $(median "${mb[@]}") KiB, busy $(median "${ub[@]}"), page faults $(median "${fb[@]}")"
  awk -v a="$(median "${ta[@]}")" -v b="$(median "${tb[@]}")" -v l="${ratio_label:-dunmarrow-pack / tar}" \
    'BEGIN {printf "  %s: %.3f\n", l, a / b}'
}

pair "all $(nproc) processors" "" -- "$build/dunmarrow-pack" "$packed" . -- \
  tar -I 'pigz -6' -cf "$packed" .
pair "one processor (taskset -c 0)" 0 -- "$build/dunmarrow-pack" "$packed" . -- \
  tar -czf "$packed" .
ratio_label="--like / plain" pair "--like the original, all $(nproc) processors" "" -- \
  "$build/dunmarrow-pack" --like "$archive" "$packed" . -- "$build/dunmarrow-pack" "$packed" .
rm -f "$packed" "$out/time"
