#!/usr/bin/env bash
# Runs a command on the first N processors this shell may run on (its
# affinity, which may already be narrower than the machine), or as it is
# when N is "all": scripts/on-processors.sh N|all COMMAND [ARGS...]
# The command and everything it starts inherit the set; the program counts
# it as the processors it may use. Fails when fewer than N are available.
# With no command, prints the number of processors available.
set -euo pipefail

processors=()
list=$(taskset -pc $$)
list=${list##*: }
IFS=, read -ra parts <<< "$list"
for part in "${parts[@]}"; do
  if [[ $part == *-* ]]; then
    for ((p = ${part%-*}; p <= ${part#*-}; p++)); do processors+=("$p"); done
  else
    processors+=("$part")
  fi
done

if [ $# -eq 0 ]; then
  echo "${#processors[@]}"
  exit 0
fi
count=$1
shift
[ "$count" = all ] && exec "$@"
if [ "$count" -gt "${#processors[@]}" ]; then
  echo "on-processors: $count processors asked for, ${#processors[@]} available" >&2
  exit 2
fi
chosen=$(IFS=,; echo "${processors[*]:0:$count}")
exec taskset -c "$chosen" "$@"
