#!/usr/bin/env bash
# The memory cases: the program's peak resident set (and time, processors
# busy, page faults) on archives made to push it up, on 1, 2 and 4
# processors and on all, output on a tmpfs. Reported, not asserted.
#   bench/memory.sh [ROUNDS]      default 3
# The archives (bench/make_memory_archives.cpp) are written once into
# BENCH_OUT/memory (default bench-out/memory) and kept: swizzled pictures,
# stored entries of 1 GiB (sparse), and compressed entries inflating to
# 20 MiB each followed by 40 swizzled ARGB8 containers of 20 MiB, and a
# 200 MiB zlib entry held whole every 13th among 20 MiB ones. Then the tiny
# entries under a cap on the address space: a 6-byte zlib entry under
# ulimit -v 36000 and a 2.4 KB stored DXT1 container under ulimit -v 16000,
# each of which must unpack (status 0). The
# stored case writes 3 GiB into the tmpfs (BENCH_TMPFS, default /dev/shm)
# at a time. BENCH_BUILD and BENCH_PROGRAM as in bench/run.sh.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BENCH_BUILD:-$root/bench-build}"
out="${BENCH_OUT:-$root/bench-out}"
rounds="${1:-3}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDUNMARROW_BENCH=ON -DDUNMARROW_WERROR=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}"
program="${BENCH_PROGRAM:-$build/dunmarrow}"
"$build/bench/make_memory_archives" "$out/memory"
tmpfs="${BENCH_TMPFS:-/dev/shm}"
runs=$(mktemp -d "$tmpfs/dunmarrow-memory-XXXXXX")
trap 'rm -rf "$runs"' EXIT
for archive in swizzled stored-1gib inflated-then-swizzled big-entry; do
  echo "== $archive"
  "$build/bench/run_bench" "$rounds" "$runs" "$program" "$build/bench/limit_loop" \
    "$out/memory/$archive.dat" --place tmpfs --only a |
    sed -n '/^medians/,$p' | tee "$out/last-memory-$archive.txt"
done
for capped in tiny-zlib:36000 tiny-texture:16000; do
  archive="${capped%%:*}" cap="${capped##*:}"
  mkdir -p "$runs/$archive"
  status=0
  (cd "$runs/$archive" && ulimit -v "$cap" && "$program" "$out/memory/$archive.dat") || status=$?
  echo "== $archive under ulimit -v $cap: status $status" | tee "$out/last-memory-$archive.txt"
  rm -rf "${runs:?}/$archive"
done
