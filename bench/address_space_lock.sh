#!/usr/bin/env bash
# The process's address-space lock during one unpack: how often the run
# maps and unmaps (each takes the lock for writing) and how often a thread
# goes to sleep on it in a page fault, which is what more workers lose to
# when blocks are mapped and unmapped while they run.
#   bench/address_space_lock.sh ARCHIVE [PROGRAM] [PROCESSORS]
# PROGRAM defaults to bench-build/dunmarrow, PROCESSORS (a taskset list) to
# all. Output goes into a fresh folder in BENCH_TMPFS (default /dev/shm).
# Needs strace and perf (Debian's strace and linux-perf), and leave to
# record the kernel's scheduler events (root, or kernel.perf_event_paranoid
# at most 1). Prints:
#   munmap of 20 MiB blocks: the unmaps of max_inflated_size blocks, with
#     or without a heap header (a
#     still address space has none until the pool ends);
#   mmap, munmap: every map and unmap of the run;
#   sleeps in page faults on the lock: switches away from a thread whose
#     kernel stack holds rwsem_down_read_slowpath under do_user_addr_fault;
#   sleeps in munmap on the lock: the same under __vm_munmap.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
archive="$(realpath "$1")"
program="$(realpath "${2:-$root/bench-build/dunmarrow}")"
processors="${3:-}"
pin=()
[ -z "$processors" ] || pin=(taskset -c "$processors")
runs=$(mktemp -d "${BENCH_TMPFS:-/dev/shm}/dunmarrow-lock-XXXXXX")
trap 'rm -rf "$runs"' EXIT
mkdir "$runs/out"
(cd "$runs/out" && "${pin[@]}" strace -f -qq -e trace=mmap,munmap -o "$runs/trace" \
  "$program" "$archive" >/dev/null 2>&1) || true
echo "munmap of 20 MiB blocks: $(grep -cE 'munmap\(0x[0-9a-f]+, 2097[0-9]{4}\)' "$runs/trace" || true)"
echo "mmap: $(grep -c ' mmap(' "$runs/trace" || true), munmap: $(grep -c ' munmap(' "$runs/trace" || true)"
rm -rf "$runs/out" && mkdir "$runs/out"
(cd "$runs/out" && "${pin[@]}" perf record -q -o "$runs/perf.data" -e sched:sched_switch -g \
  "$program" "$archive" >/dev/null 2>&1) || true
perf script -i "$runs/perf.data" 2>/dev/null | awk '
  /^[^ \t]/ { if (stack != "") count(); stack = "" ; next }
  { stack = stack " " $2 }
  END { if (stack != "") count();
        printf "sleeps in page faults on the lock: %d\nsleeps in munmap on the lock: %d\n", faults, unmaps }
  function count() {
    if (stack ~ /rwsem_down_(read|write)_slowpath/) {
      if (stack ~ /do_user_addr_fault/) faults++
      else if (stack ~ /vm_munmap|__do_sys_munmap/) unmaps++
    }
  }'
