#!/usr/bin/env bash
# Runs the command-line suite, built for Linux, against dunmarrow.exe under
# Wine: scripts/test-windows.sh CLI_TESTS DUNMARROW_EXE [gtest options...]
# The crash tests run crash_probe.exe, the processor-count tests
# processor_count_probe.exe, the picture-library tests
# picture_library_probe.exe, from beside dunmarrow.exe.
# The suite runs twice: pinned to one processor (the program prepares every
# entry itself) and on every processor this shell may use (it runs its
# workers). Wine takes a process's processor set from the Linux affinity its
# loader starts with: under taskset, GetProcessAffinityMask gives exactly the
# processors taskset named, whatever set the (shared, per prefix) wineserver
# was started with, so the server needs no pinning of its own.
# Wine keeps its state in a private prefix beside the .exe; the first start
# creates it (a few seconds), later runs reuse it.
set -euo pipefail
cli_tests=$(realpath "$1")
program=$(realpath "$2")
shift 2

wine=""
for candidate in wine64 /usr/lib/wine/wine64 /usr/lib64/wine/wine64 wine; do
  if command -v "$candidate" >/dev/null 2>&1; then
    wine=$(command -v "$candidate")
    break
  fi
done
[ -n "$wine" ] || { echo "wine64 is missing; install it with: apt-get install -y wine64" >&2; exit 1; }
wineserver=""
for candidate in wineserver /usr/lib/wine/wineserver64 /usr/lib/wine/wineserver; do
  if command -v "$candidate" >/dev/null 2>&1; then
    wineserver=$(command -v "$candidate")
    break
  fi
done

export WINEPREFIX="$(dirname "$program")/wine-prefix"
# Wine's messages off, but for its memory errors. Now and then Wine's
# loader finds the page it shares with the server taken and ends with
# status 1 before the program runs; with these on it says so ("wine: failed
# to map the shared user data"), and the test runner
# (tests/support/program_runner.cpp) starts such a run again. A stack
# overflow also ends a program under Wine with status 1 and no line of its
# own; with these on it prints "err:virtual:virtual_setup_exception stack
# overflow ...", so it is never mistaken for a failed start. In normal runs
# these messages are silent.
export WINEDEBUG=-all,err+virtual
# No Mono, no Gecko, no desktop menu entries: a console program needs none.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"
export WINELOADER="$wine"

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Creating the Wine prefix $WINEPREFIX"
  "$wine" wineboot --init >/dev/null 2>&1
fi
# One server for the whole suite, started here with no end to its
# persistence and stopped on the way out. A server with a limited one
# (--persistent=N) does not last the suite on a loaded machine: between two
# runs it lets Wine's own processes go and, later, itself, and the next run
# starts a new one. With each new server, wineboot does the prefix's
# startup operations again (which print into the run that started it when
# Wine's messages are on), and a run that starts as a server is going ends
# with status 1 having printed and written nothing: the program never ran.
# One program is run before the first test so that wineboot's startup of
# the prefix is done before any run is watched. A server that still runs
# (for this prefix) is first told to go.
if [ -n "$wineserver" ]; then
  "$wineserver" --kill >/dev/null 2>&1 || true
  "$wineserver" --wait >/dev/null 2>&1 || true
  "$wineserver" --persistent
  trap '"$wineserver" --kill >/dev/null 2>&1 || true' EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  "$wine" cmd.exe /c exit >/dev/null 2>&1 || true
fi

export DUNMARROW_PROGRAM="$program"
export DUNMARROW_LISTER="$(dirname "$program")/dunmarrow-list.exe"
export DUNMARROW_PACKER="$(dirname "$program")/dunmarrow-pack.exe"
export DUNMARROW_CRASH_PROBE="$(dirname "$program")/crash_probe.exe"
export DUNMARROW_PROCESSOR_COUNT_PROBE="$(dirname "$program")/processor_count_probe.exe"
export DUNMARROW_PICTURE_LIBRARY_PROBE="$(dirname "$program")/picture_library_probe.exe"
export DUNMARROW_LAUNCHER="$wine"
on_processors="$(dirname "$0")/on-processors.sh"
status=0
# TEST_RESULTS, when set, is the folder where make test keeps each run's
# results for its verdict.
results_of() { [ -z "${TEST_RESULTS:-}" ] || echo "--gtest_output=xml:$TEST_RESULTS/$1.xml"; }
echo "The command-line suite under Wine, on one processor"
bash "$on_processors" 1 "$cli_tests" $(results_of wine-one) "$@" || status=1
echo "The command-line suite under Wine, on every processor"
"$cli_tests" $(results_of wine) "$@" || status=1
exit $status
