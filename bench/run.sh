#!/usr/bin/env bash
# Builds the benchmark, writes the archive once (kept for later runs), and
# measures the program against the plain loops.
#   bench/run.sh [ROUNDS]      default 9
# BENCH_OUT names the folder for the archive and the output folders (default
# bench-out in the work tree, on the same disk as the tree); BENCH_SEED the
# archive's seed (default 1), BENCH_ENTRIES its number of entries (default
# 1000, about a megabyte each), BENCH_SHAPE its shape: mixed (the default),
# game (texture containers of 1 to 4 MiB and model data, 290 entries by
# default) or tiny (a million entries of 8 stored bytes by default;
# bench/make_bench_archive.cpp). BENCH_ON says where the runs write: disk (into
# BENCH_OUT), tmpfs (a fresh folder in BENCH_TMPFS, default
# /dev/shm, removed afterwards) or both, one after the other. BENCH_BUILD and
# BENCH_ZLIB_BUILD name the build folders (default bench-build and
# bench-build-zlib, the zlib-only program as the Windows one inflates).
# BENCH_PROGRAM names the program to measure (default the one built here).
# BENCH_RESULTS, when set, names a file that gets every run's median, one
# line "PLACE<tab>RUN<tab>SECONDS" each (bench/medians.awk), for
# bench/draw_chart.sh. BENCH_AGAINST names another build of the program to
# run beside this one, run by run on the same processors (a cut against its
# parent); BENCH_ONLY keeps only the runs of the letters it holds (say "aep"
# for the program, the other build and the write floor).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BENCH_BUILD:-$root/bench-build}"
out="${BENCH_OUT:-$root/bench-out}"
seed="${BENCH_SEED:-1}"
rounds="${1:-9}"
zlib_build="${BENCH_ZLIB_BUILD:-$root/bench-build-zlib}"
places="${BENCH_ON:-both}"
[ "$places" = both ] && places="disk tmpfs"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDUNMARROW_BENCH=ON -DDUNMARROW_WERROR=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}"
cmake -S "$root" -B "$zlib_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDUNMARROW_LIBDEFLATE=OFF -DDUNMARROW_WERROR=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$zlib_build" -j "${JOBS:-$(nproc)}" --target dunmarrow

program="${BENCH_PROGRAM:-$build/dunmarrow}"
mkdir -p "$out"
results="${BENCH_RESULTS:-}"
[ -z "$results" ] || echo "# bash bench/run.sh $rounds, on $(nproc) processors, seed $seed, shape ${BENCH_SHAPE:-mixed}" >"$results"
shape="${BENCH_SHAPE:-mixed}"
case "$shape" in
  mixed)
    entries="${BENCH_ENTRIES:-1000}"
    archive="$out/bench-seed$seed.dat"
    [ "$entries" = 1000 ] || archive="$out/bench-seed$seed-$entries.dat"
    ;;
  game)
    entries="${BENCH_ENTRIES:-290}"
    archive="$out/bench-game-seed$seed.dat"
    [ "$entries" = 290 ] || archive="$out/bench-game-seed$seed-$entries.dat"
    ;;
  tiny)
    entries="${BENCH_ENTRIES:-1000000}"
    archive="$out/bench-tiny-seed$seed.dat"
    [ "$entries" = 1000000 ] || archive="$out/bench-tiny-seed$seed-$entries.dat"
    ;;
  *) echo "BENCH_SHAPE must be mixed, game or tiny, not $shape" >&2; exit 2 ;;
esac
[ -f "$archive" ] || "$build/bench/make_bench_archive" "$archive" "$seed" "$entries" "$shape"
for place in $places; do
  case "$place" in
    disk) runs="$out/runs" ;;
    tmpfs)
      tmpfs="${BENCH_TMPFS:-/dev/shm}"
      [ "$(stat -f -c %T "$tmpfs")" = tmpfs ] || echo "warning: $tmpfs is not a tmpfs" >&2
      runs=$(mktemp -d "$tmpfs/dunmarrow-bench-XXXXXX")
      tmpfs_runs=$runs
      trap 'rm -rf "$tmpfs_runs"' EXIT
      ;;
    *) echo "BENCH_ON must be disk, tmpfs or both, not $place" >&2; exit 2 ;;
  esac
  echo "Output on the $place: $runs"
  "$build/bench/run_bench" "$rounds" "$runs" "$program" "$build/bench/limit_loop" "$archive" \
    --write-floor "$build/bench/write_floor" --zlib-program "$zlib_build/dunmarrow" \
    --place "$place" ${BENCH_AGAINST:+--against "$BENCH_AGAINST"} ${BENCH_ONLY:+--only "$BENCH_ONLY"} |
    tee "$out/last-run-$place.txt"
  [ -z "$results" ] || awk -v place="$place" -f "$root/bench/medians.awk" "$out/last-run-$place.txt" >>"$results"
  if [ "$place" = tmpfs ]; then rm -rf "$runs"; fi
done
