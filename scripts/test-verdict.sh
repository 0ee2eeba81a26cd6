#!/usr/bin/env bash
# The last line of make test: how many tests passed in each run of the
# suites, what else passed, and how many were skipped and why, the reasons
# put together in a few phrases.
#   scripts/test-verdict.sh RESULTS [ALSO_PASSED]
# RESULTS holds one XML file a run, as ctest --output-junit and GoogleTest's
# --gtest_output=xml write them, named for the run (plain.xml,
# plain-one.xml, sanitized.xml, tsan.xml, tsan-one.xml, wine-one.xml,
# wine.xml). ALSO_PASSED names the checks that passed besides the suites.
# It fails, saying so, when a run has a failed test or is missing.
set -euo pipefail
results=$1
also=${2:-}

# The runs in the order make test makes them, with their names in the line.
runs=(plain "" plain-one "on one processor" sanitized "under ASan and UBSan" tsan "under TSan"
  tsan-one "under TSan on one processor" wine-one "under Wine on one processor" wine "under Wine")

# The reason of every skipped test, one a line: GoogleTest writes it on the
# line after the one that names the test's file and line ("FILE:LINE:
# Skipped" in the output ctest keeps, "FILE:LINE" in its own XML).
skip_reasons() {
  awk '
    reason_next { line = $0; sub(/\]\]><\/skipped>.*$/, "", line); print line; reason_next = 0 }
    /(^|CDATA\[)[^ ]*\.(cpp|h):[0-9]+(: Skipped)?$/ { reason_next = 1 }' "$1" |
    sed 's/&apos;/'"'"'/g; s/&quot;/"/g; s/&lt;/</g; s/&gt;/>/g; s/&amp;/\&/g'
}

# The phrase a reason is counted under, first match first; a reason no
# pattern knows is shown as it stands, so that none is hidden.
phrase_of() {
  case $1 in
    *"command prompt"*) echo "they are the Windows program's alone" ;;
    *Wine* | *Windows* | *launcher* | *"launched program"* | *POSIX* | *Linux*)
      echo "Wine or the Windows program cannot show it" ;;
    *[Ss]anitizer*) echo "a sanitizer's runtime is in the way" ;;
    *processors*) echo "they need more processors than the run may use" ;;
    *mounted* | *tmpfs* | *"device node"*) echo "the machine refused a mount or a device node" ;;
    *"is missing"*) echo "a tool is missing" ;;
    *) echo "$1" ;;
  esac
}

passed=()
skipped_total=0
declare -A per_phrase=()
phrases=()
for ((i = 0; i < ${#runs[@]}; i += 2)); do
  file="$results/${runs[i]}.xml"
  label=${runs[i + 1]}
  [ -f "$file" ] || { echo "test-verdict: no results of the run ${label:-of the suites} ($file)" >&2; exit 1; }
  # ctest: status="run" or "notrun" on each testcase; GoogleTest:
  # result="completed" or "skipped".
  cases=$(grep -c '<testcase ' "$file" || true)
  skipped=$(grep -c -e '<testcase .*status="notrun"' -e '<testcase .*result="skipped"' "$file" || true)
  failed=$(grep -c '<failure' "$file" || true)
  [ "$failed" -eq 0 ] || { echo "test-verdict: $failed tests failed ${label:-in the suites}" >&2; exit 1; }
  passed+=("$((cases - skipped))${label:+ $label}")
  skipped_total=$((skipped_total + skipped))
  while IFS= read -r reason; do
    phrase=$(phrase_of "$reason")
    [ -n "${per_phrase[$phrase]:-}" ] || phrases+=("$phrase")
    per_phrase[$phrase]=$((${per_phrase[$phrase]:-0} + 1))
  done < <(skip_reasons "$file")
done

line="make test: all passed: ${passed[0]} tests"
separator=", again "
for run in "${passed[@]:1}"; do
  line+="$separator$run"
  separator=", "
done
[ -z "$also" ] || line+=", and $also"
if [ "$skipped_total" -eq 0 ]; then
  line+="; none skipped"
else
  line+="; $skipped_total skipped:"
  explained=0
  separator=" "
  # The largest group first.
  while IFS=$'\t' read -r count phrase; do
    line+="$separator$count because $phrase"
    separator=", "
    explained=$((explained + count))
  done < <(for phrase in "${phrases[@]}"; do printf '%s\t%s\n' "${per_phrase[$phrase]}" "$phrase"; done |
    sort -t $'\t' -k1,1nr -s)
  [ "$explained" -ge "$skipped_total" ] || line+="$separator$((skipped_total - explained)) without a reason given"
fi
echo "$line"
