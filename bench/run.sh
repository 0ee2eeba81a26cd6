#!/usr/bin/env bash
# Builds the benchmark, writes the archive once (kept for later runs), and
# measures the program against the plain loops.
#   bench/run.sh [ROUNDS]      default 5
# BENCH_OUT names the folder for the archive and the output folders (default
# bench-out in the work tree, on the same disk as the tree); BENCH_SEED the
# archive's seed (default 1).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BENCH_BUILD:-$root/bench-build}"
out="${BENCH_OUT:-$root/bench-out}"
seed="${BENCH_SEED:-1}"
rounds="${1:-5}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDUNMARROW_BENCH=ON -DDUNMARROW_TESTS=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}"

mkdir -p "$out"
archive="$out/bench-seed$seed.dat"
[ -f "$archive" ] || "$build/bench/make_bench_archive" "$archive" "$seed"
"$build/bench/run_bench" "$rounds" "$out/runs" "$build/dunmarrow" "$build/bench/limit_loop" "$archive"
