# Reads a run's trace (bench/trace/run_trace.h; DUNMARROW_TRACE=FILE) and
# prints where the committer waited and why:
#   awk -f bench/trace/trace_report.awk [-v top=12] TRACE
# All times in milliseconds from the run's first record.
function ms(ns) { return ns / 1e6 }
BEGIN { if (top == "") top = 12 }
/^#/ { next }
{
  t = $1; th = $2; ev = $3; i = $4; v = $5
  if (t > last) last = t
  if (ev == 0) { claim[i] = t; claimer[i] = th; stored[i] = v; if (!(i in first_claim_t)) first_claim_t[i] = t; claims++ }
  else if (ev == 1) { pb[i] = t; worker[th] = 1; if (!(th in wfirst)) wfirst[th] = t }
  else if (ev == 2) { pe[i] = t; held[i] = v; busy[th] += t - pb[i]; wlast[th] = t; prepared++ }
  else if (ev == 3) rb[i] = t
  else if (ev == 4) { rd[i] = t - rb[i]; read_total += rd[i] }
  else if (ev == 5) ib[i] = t
  else if (ev == 6) { inf[i] = t - ib[i]; infl_total += inf[i]; ifault[i] = v; ifault_total += v }
  else if (ev == 7) wb[i] = t
  else if (ev == 8) { wk[i] = t - wb[i]; walk_total += wk[i] }
  else if (ev == 9) tb[i] = t
  else if (ev == 10) { tx[i] = t - tb[i]; tex_total += tx[i]; tfault[i] = v; tfault_total += v }
  else if (ev == 11) { wwb[th] = t; wwhy[th] = v }
  else if (ev == 12) { if (th in wwb) { wwait[th, wwhy[th]] += t - wwb[th]; why_total[wwhy[th]] += t - wwb[th]; delete wwb[th] } }
  else if (ev == 13) { cwb = t; committer = th }
  else if (ev == 14) { cw[i] = t - cwb; cw_begin[i] = cwb; cwait_total += cw[i]; waits++ ; if (first_wait_end == "") first_wait_end = t }
  else if (ev == 15) { cb[i] = t; if (first_commit == "") first_commit = t }
  else if (ev == 16) { cm[i] = t - cb[i]; commit_total += cm[i]; ce[i] = t; last_commit = t }
  else if (ev == 18) { fr[i] = t - ce[i]; free_total += fr[i] }
}
END {
  printf "run: %.1f ms traced; %d entries claimed, %d prepared by workers\n", ms(last), claims, prepared
  printf "first claim at %.2f ms; first entry ready at %.2f ms; first file written from %.2f ms\n",
    ms(first_claim_t[0]), ms(pe[0]), ms(first_commit)
  printf "\ncommitter (thread %d), %.1f ms from its first wait to its last file:\n", committer, ms(last_commit)
  printf "  waiting for the next entry  %8.1f ms  %5.1f%%  (%d waits)\n", ms(cwait_total), 100 * cwait_total / last_commit, waits
  printf "  writing files               %8.1f ms  %5.1f%%\n", ms(commit_total), 100 * commit_total / last_commit
  printf "  freeing results             %8.1f ms  %5.1f%%\n", ms(free_total), 100 * free_total / last_commit
  printf "  of the waiting, before the first entry was ready: %.1f ms\n", ms(cw[0])

  printf "\nworkers: preparing, and waiting for leave to claim (window full / memory budget / table done):\n"
  nw = 0
  for (th in worker) {
    nw++
    span = wlast[th] - wfirst[th]
    printf "  thread %2d  busy %7.1f ms of %7.1f  window %6.1f  budget %6.1f  done %6.1f\n", th,
      ms(busy[th]), ms(span), ms(wwait[th, 1]), ms(wwait[th, 2]), ms(wwait[th, 3])
    busy_all += busy[th]
  }
  printf "  all %d: busy %.1f ms; waited %.1f ms on the window, %.1f ms on the budget\n", nw, ms(busy_all), ms(why_total[1]), ms(why_total[2])
  printf "  of the busy time: reading %.1f ms, inflating %.1f ms (%d minor faults), the check %.1f ms,\n", ms(read_total), ms(infl_total), ifault_total, ms(walk_total)
  printf "  textures %.1f ms (%d minor faults), the rest %.1f ms\n", ms(tex_total), tfault_total,
    ms(busy_all - read_total - infl_total - walk_total - tex_total)

  printf "\nthe %d longest waits of the committer:\n", top
  printf "  %6s %8s %8s %9s %9s %8s %8s %8s %8s %8s %10s\n", "entry", "wait", "at", "stored", "held", "prepare", "inflate", "check", "texture", "faults", "claimed"
  n = 0
  for (i in cw) { order[n++] = i }
  for (a = 1; a < n; ++a) { x = order[a]; for (b = a - 1; b >= 0 && cw[order[b]] < cw[x]; --b) order[b + 1] = order[b]; order[b + 1] = x }
  for (k = 0; k < n && k < top; ++k) {
    i = order[k]
    printf "  %6d %8.2f %8.1f %7.2fMi %7.2fMi %8.2f %8.2f %8.2f %8.2f %8d %7.2f ms before\n", i, ms(cw[i]), ms(cw_begin[i]),
      stored[i] / 1048576, held[i] / 1048576, ms(pe[i] - pb[i]), ms(inf[i]), ms(wk[i]), ms(tx[i]), ifault[i] + tfault[i],
      ms(cw_begin[i] - claim[i])
  }
  # Waits by how far ahead the entry was claimed: one claimed after the
  # committer had already got there is a claim that came too late.
  for (i in cw) {
    if (claim[i] >= cw_begin[i]) { late += cw[i]; nlate++ } else { early += cw[i]; nearly++ }
  }
  printf "\nof the waiting: %.1f ms (%d waits) for entries claimed only once the committer waited, %.1f ms (%d) for entries claimed before\n",
    ms(late), nlate, ms(early), nearly
  # The longest preparation of all and what it cost the committer.
  for (i in pe) if (pe[i] - pb[i] > longest) { longest = pe[i] - pb[i]; li = i }
  printf "longest preparation: entry %d, %.2f ms (inflate %.2f, check %.2f, texture %.2f); the committer waited %.2f ms for it\n",
    li, ms(longest), ms(inf[li]), ms(wk[li]), ms(tx[li]), ms(cw[li])
}
