# Reads run_bench's output and prints every run's median time, in the order
# the runs first appear: "PLACE<tab>RUN<tab>SECONDS" (PLACE given with -v).
# Only the per-run lines are read ("round R  RUN  T s  max RSS ..."), so the
# summary that follows them may change freely.
/^round [0-9]+  / {
  line = $0
  sub(/^round [0-9]+  /, "", line)
  end = index(line, " s  max RSS")
  if (end == 0) next
  head = substr(line, 1, end - 1)
  seconds = head
  sub(/^.* /, "", seconds)
  sub(/ +[0-9.]+$/, "", head)
  if (!(head in count)) order[runs++] = head
  times[head, count[head]++] = seconds + 0
}
END {
  for (r = 0; r < runs; ++r) {
    run = order[r]
    n = count[run]
    for (i = 0; i < n; ++i) sorted[i] = times[run, i]
    for (i = 1; i < n; ++i) {  # insertion sort: a handful of rounds
      v = sorted[i]
      for (j = i - 1; j >= 0 && sorted[j] > v; --j) sorted[j + 1] = sorted[j]
      sorted[j + 1] = v
    }
    median = n % 2 ? sorted[int(n / 2)] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2
    printf "%s\t%s\t%.3f\n", place, run, median
  }
}
