#!/usr/bin/env bash
# Draws the medians that bench/run.sh saved (BENCH_RESULTS; lines
# "PLACE<tab>RUN<tab>SECONDS", "#" lines are comments) as a small bar chart,
# one bar a run, with gnuplot (and ImageMagick to keep the file small):
#   bench/draw_chart.sh RESULTS CHART.png
set -euo pipefail
results=$1
chart=$2
command -v gnuplot >/dev/null || { echo "gnuplot is missing; install it with: apt-get install -y gnuplot-nox" >&2; exit 1; }

# One row a bar, top to bottom in the results' order; the place joins the
# label only when the runs were made in more than one place.
rows=$(mktemp)
drawn=$(mktemp --suffix=.png)
trap 'rm -f "$rows" "$drawn"' EXIT
awk -F '\t' 'BEGIN { n = 0 }
  /^#/ || NF < 3 { next }
  { place[n] = $1; run[n] = $2; seconds[n] = $3; places[$1] = 1; ++n }
  END {
    for (p in places) ++distinct
    for (i = 0; i < n; ++i) {
      label = distinct > 1 ? run[i] " (" place[i] ")" : run[i]
      printf "%d\t%s\t%s\n", n - 1 - i, label, seconds[i]
    }
  }' "$results" >"$rows"
bars=$(wc -l <"$rows")
[ "$bars" -gt 0 ] || { echo "no medians in $results" >&2; exit 1; }
title=$(sed -n 's/^# *//p' "$results" | head -n 1)
longest=$(awk -F '\t' 'BEGIN { m = 0 } $3 + 0 > m { m = $3 + 0 } END { print m }' "$rows")

gnuplot <<GNUPLOT
set terminal pngcairo size 720,$((70 + 22 * bars)) font "sans,9"
set output "$drawn"
set datafile separator "\t"
set datafile nocolumnheaders
set title "${title//\"/\'}"
set xlabel "median seconds (shorter is faster)"
set xrange [0:$longest * 1.15]
set yrange [-0.7:$bars - 0.3]
set ytics scale 0
set grid xtics
set style fill solid 0.8 noborder
unset key
plot "$rows" using (\$3 / 2):1:(\$3 / 2):(0.35):ytic(2) with boxxyerror lc rgb "#4a7ab5", \
     "$rows" using 3:1:(sprintf(" %.2f", \$3)) with labels left font "sans,8"
GNUPLOT
# A few dozen colours are all a bar chart has: a third of the bytes, and no
# time stamp, so the same figures give the same file.
convert "$drawn" -strip -colors 32 -define png:exclude-chunks=date,time "$chart"
