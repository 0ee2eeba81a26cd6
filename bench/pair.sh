#!/usr/bin/env bash
# Two builds of the program paired run by run on one archive: each round
# runs A then B (the order swapped every other round), each into a fresh
# empty folder made and removed outside the timing, and prints every
# median with its spread, the median peak resident set, processors busy
# (user and system time over wall time) and page faults (minor and major),
# and the ratio B/A of the medians.
#   bench/pair.sh PROGRAM_A PROGRAM_B ARCHIVE [ROUNDS] [PROCESSORS]
# PROCESSORS is a taskset list (default: all the runner may use); OUT the
# folder the runs write into (default a fresh folder in /dev/shm).
# A_OPTIONS and B_OPTIONS, split on spaces, go before the archive, for a
# companion's options (A_OPTIONS=--long with dunmarrow-list).
set -euo pipefail
a="$1" b="$2" archive="$3" rounds="${4:-9}" processors="${5:-}"
out="${OUT:-$(mktemp -d /dev/shm/dunmarrow-pair-XXXXXX)}"
trap 'rm -rf "$out"' EXIT
pin=()
[ -z "$processors" ] || pin=(taskset -c "$processors")
times_a=() times_b=() rss_a=() rss_b=() busy_a=() busy_b=() faults_a=() faults_b=()
read -ra options_a <<<"${A_OPTIONS:-}"
read -ra options_b <<<"${B_OPTIONS:-}"
run() {  # program options... -> "seconds peak_kib busy faults"
  rm -rf "$out/run" && mkdir "$out/run" && sync
  (cd "$out/run" && "${pin[@]}" /usr/bin/time -f '%e %M %U %S %R %F' -o "$out/time" "$@" "$archive" >/dev/null 2>&1) || true
  # The last line: time puts a line of its own before it when the status is not 0.
  tail -n 1 "$out/time" |
    awk '{busy = $1 > 0 ? ($3 + $4) / $1 : 0; printf "%s %s %.2f %d\n", $1, $2, busy, $5 + $6}'
}
for ((i = 0; i < rounds; i++)); do
  if ((i % 2 == 0)); then
    ra=$(run "$a" "${options_a[@]}"); rb=$(run "$b" "${options_b[@]}")
  else
    rb=$(run "$b" "${options_b[@]}"); ra=$(run "$a" "${options_a[@]}")
  fi
  read -r t m u f <<<"$ra"; times_a+=("$t") rss_a+=("$m") busy_a+=("$u") faults_a+=("$f")
  read -r t m u f <<<"$rb"; times_b+=("$t") rss_b+=("$m") busy_b+=("$u") faults_b+=("$f")
done
rm -rf "$out/run"
stats() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {printf "median %s (min %s, max %s)", v[int((NR+1)/2)], v[1], v[NR]}'; }
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
echo "A: $(stats "${times_a[@]}") s, peak $(median "${rss_a[@]}") KiB, busy $(median "${busy_a[@]}"), page faults $(median "${faults_a[@]}")"
echo "B: $(stats "${times_b[@]}") s, peak $(median "${rss_b[@]}") KiB, busy $(median "${busy_b[@]}"), page faults $(median "${faults_b[@]}")"
awk -v a="$(median "${times_a[@]}")" -v b="$(median "${times_b[@]}")" 'BEGIN {printf "B/A: %.3f\n", b / a}'
