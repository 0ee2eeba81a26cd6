#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan + UBSan) in their own build
# folder, replays every seed and every committed finding of every target, then
# fuzzes each target for an equal share of the time budget. Any finding fails.
#
#   fuzz/run_ci.sh [TOTAL_SECONDS]     default: $FUZZ_SECONDS, else 600
#
# FUZZ_BUILD names the build folder (default fuzz-build in the work tree).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FUZZ_BUILD:-$root/fuzz-build}"
total="${1:-${FUZZ_SECONDS:-600}}"
jobs="${JOBS:-$(nproc)}"
# An input that runs this long is a hang, and a finding like any other; so
# is one allocation of more than this many MiB: the largest the program
# makes is the 20 MiB inflation block, and the inputs are small.
timeout="${FUZZ_TIMEOUT:-10}"
malloc_limit="${FUZZ_MALLOC_LIMIT_MB:-64}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDUNMARROW_FUZZ=ON -DDUNMARROW_WERROR=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "$jobs"

corpus="$root/fuzz/corpus"
rm -rf "$corpus"
"$build/fuzz/make_fuzz_corpus" "$corpus"

targets=()
for source in "$root"/fuzz/*_fuzzer.cpp; do
  targets+=("$(basename "$source" _fuzzer.cpp)")
done
share=$(( total / ${#targets[@]} ))
[ "$share" -ge 1 ] || share=1

for name in "${targets[@]}"; do
  fuzzer="$build/fuzz/${name}_fuzzer"
  inputs=()
  [ -d "$corpus/$name" ] && inputs+=("$corpus/$name")
  [ -d "$root/fuzz/regressions/$name" ] && inputs+=("$root/fuzz/regressions/$name")
  findings="$build/findings/$name"
  mkdir -p "$findings"

  echo "== $name: replaying ${inputs[*]:-(no inputs)}"
  "$fuzzer" -runs=0 -timeout="$timeout" -malloc_limit_mb="$malloc_limit" \
    -artifact_prefix="$findings/" "${inputs[@]}"

  # The targets' own output (the program's warnings, the unswizzle line) is
  # shut off while fuzzing; libFuzzer and the sanitizers still report.
  echo "== $name: fuzzing for ${share}s"
  work="$(mktemp -d "$build/work-$name.XXXXXX")"
  "$fuzzer" -max_total_time="$share" -timeout="$timeout" -malloc_limit_mb="$malloc_limit" \
    -close_fd_mask=3 \
    -dict="$root/fuzz/dunmarrow.dict" -print_final_stats=1 -artifact_prefix="$findings/" \
    "$work" "${inputs[@]}"
  rm -rf "$work"
done
echo "fuzzing: no findings"
