#!/usr/bin/env bash
# The pool's maximum of workers measured: builds the program once for every
# count (-DDUNMARROW_MAX_WORKERS=N) beside the default build, then pairs
# each count against the default with bench/pair.sh, on the game archive
# and the mixed one, output on the disk and on a tmpfs, on all processors
# and on the first four. Prints one line per pair: the default's and the
# count's medians, B/A, processors busy and page faults of each.
#   bench/worker_counts.sh [ROUNDS]          default 7
# WORKER_COUNTS the counts (default "6 9 12 14"; 6, the default, paired
# with itself shows the noise); BENCH_OUT the folder of the archives and
# the disk's output (default bench-out in the work tree);
# WORKER_MIXED_ENTRIES the mixed archive's entries (default 300);
# WORKER_BUILDS the folder of the builds (default bench-build-workers);
# WORKER_PLACES (default "disk tmpfs"), WORKER_PROCESSORS (default
# "all 0-3"), WORKER_ARCHIVES (default "game mixed") to run fewer pairs;
# JOBS the builds' parallel jobs (default 4).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
rounds="${1:-7}"
counts="${WORKER_COUNTS:-6 9 12 14}"
out="${BENCH_OUT:-$root/bench-out}"
builds="${WORKER_BUILDS:-$root/bench-build-workers}"
mixed_entries="${WORKER_MIXED_ENTRIES:-300}"
jobs="${JOBS:-4}"

configure_and_build() {  # folder extra-flags target...
  local folder="$1" flags="$2"
  shift 2
  cmake -S "$root" -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DDUNMARROW_BENCH=ON -DDUNMARROW_WERROR=ON -DBUILD_TESTING=OFF \
    "-DCMAKE_CXX_FLAGS=$flags" >/dev/null
  # The builds give way to the runs of other benchmarks on the machine.
  nice -n 10 cmake --build "$folder" -j "$jobs" --target "$@" >/dev/null
}
configure_and_build "$builds/default" "" dunmarrow make_bench_archive
for n in $counts; do
  configure_and_build "$builds/workers-$n" "-DDUNMARROW_MAX_WORKERS=$n" dunmarrow
done

mkdir -p "$out"
game="$out/bench-game-seed1.dat"
mixed="$out/bench-seed1-$mixed_entries.dat"
[ "$mixed_entries" != 1000 ] || mixed="$out/bench-seed1.dat"
[ -f "$game" ] || "$builds/default/bench/make_bench_archive" "$game" 1 290 game
[ -f "$mixed" ] || "$builds/default/bench/make_bench_archive" "$mixed" 1 "$mixed_entries" mixed

echo "# bash bench/worker_counts.sh $rounds, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf 'archive\tplace\tprocessors\tcount\tdefault s\tcount s\tB/A\tbusy default / count\tpage faults default / count\tpeak KiB default / count\n'
for archive_name in ${WORKER_ARCHIVES:-game mixed}; do
  archive=$game
  [ "$archive_name" = game ] || archive=$mixed
  for place in ${WORKER_PLACES:-disk tmpfs}; do
    case "$place" in
      disk) folder="$out/worker-runs" ;;
      tmpfs) folder=$(mktemp -d "${BENCH_TMPFS:-/dev/shm}/dunmarrow-workers-XXXXXX") ;;
      *) echo "a place is disk or tmpfs, not $place" >&2; exit 2 ;;
    esac
    mkdir -p "$folder"
    for processors in ${WORKER_PROCESSORS:-all 0-3}; do
      list=$processors
      [ "$processors" != all ] || list=
      for n in $counts; do
        result=$(OUT="$folder" bash "$root/bench/pair.sh" "$builds/default/dunmarrow" \
          "$builds/workers-$n/dunmarrow" "$archive" "$rounds" "$list")
        # pair.sh removes its folder on leaving; the next pair makes it again.
        mkdir -p "$folder"
        awk -v archive="$archive_name" -v place="$place" -v processors="$processors" -v n="$n" '
          /^A:/ {ta = $3; pa = $10; ba = $13; fa = $16}
          /^B:/ {tb = $3; pb = $10; bb = $13; fb = $16}
          /^B\/A:/ {ratio = $2}
          END {gsub(",", "", ba); gsub(",", "", bb)
               printf "%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s / %s\t%s / %s\t%s / %s\n",
                      archive, place, processors, n, ta, tb, ratio, ba, bb, fa, fb, pa, pb}' <<<"$result"
      done
    done
    rm -rf "$folder"
  done
done
