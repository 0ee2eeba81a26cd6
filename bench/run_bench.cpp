// Measures, interleaved over several rounds, each run into a fresh folder:
//   (a) the program on the archive, on 1, 2 and 4 processors and on all of
//       them (those of this process's affinity; counts it lacks are left out),
//   (p) another build of the program, on the same processors, each run
//       beside the program's, when --against names it (a cut against its
//       parent, say),
//   (z) the zlib-only build of the program (the Windows configuration), on
//       1 processor and on all, when --zlib-program names it,
//   (b) the plain loop with libdeflate (the limit),
//   (c) the plain loop with zlib,
//   (d) the libdeflate loop writing the texture files' bytes as well,
//   (e) the write floor: the program's files, their sizes, its order, from
//       one buffer, when --write-floor names the tool (bench/write_floor.cpp),
//   (f) the side-by-side write floor: the same files, each created and
//       written by one of as many threads as there are processors, from one
//       buffer (with e),
// and prints for each its median, its range, peak resident set, processors
// busy (the child's user and system time over its wall time, what perf
// stat calls task-clock over wall) and page faults (minor and major, from
// the child's rusage); a/b, c/a, a/d, a/e and a/f for each run of the program; a/e,
// a/f, a/p and a/b round by round (median and quartiles); and the targets, those of
// the place given with --place (disk or tmpfs), else of both.
//   run_bench ROUNDS OUTPUT_ROOT PROGRAM LIMIT_LOOP ARCHIVE
//             [--write-floor WRITE_FLOOR] [--zlib-program ZLIB_PROGRAM]
//             [--against OTHER_PROGRAM] [--place disk|tmpfs] [--only LETTERS]
// --only keeps the runs of the letters given (say "ae"; a always runs).
// Only the child's own run is timed: its folder is made empty and the disk
// synced before the clock starts, and the folder is removed after it
// stops, so that neither the previous run's writeback nor removing its
// files lands in a time. The write floor's list of files is made before
// the rounds, untimed, from one run of the program.
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct measurement {
  double seconds;
  long max_rss_kib;
  long page_faults;  // minor and major
  double busy;       // processor time over wall time
};

double seconds_of(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

// The processors this process may run on, by number, in ascending order.
std::vector<int> own_processors() {
  std::vector<int> numbers;
  int size = std::max<long>(sysconf(_SC_NPROCESSORS_CONF), 1024);
  cpu_set_t* set = CPU_ALLOC(size);
  std::size_t bytes = CPU_ALLOC_SIZE(size);
  CPU_ZERO_S(bytes, set);
  if (sched_getaffinity(0, bytes, set) == 0) {
    for (int p = 0; p < size; ++p) {
      if (CPU_ISSET_S(p, bytes, set)) numbers.push_back(p);
    }
  }
  CPU_FREE(set);
  if (numbers.empty()) numbers.push_back(0);
  return numbers;
}

struct command {
  std::string label;
  std::vector<std::string> argv;
  std::vector<int> processors;  // the set it runs on; empty: this process's own
  bool is_program = false;      // the program, (a) or (z), not a loop
};

// Runs argv in folder (created empty first) on the given processors, with
// standard output into stdout_path when it is not empty. Exits when the
// child fails; removes the folder afterwards unless keep.
measurement run_in(const fs::path& folder, const command& c, bool keep = false,
                   const fs::path& stdout_path = {}) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  sync();
  int set_size = 1;
  for (int p : c.processors) set_size = std::max(set_size, p + 1);
  cpu_set_t* set = CPU_ALLOC(set_size);
  std::size_t set_bytes = CPU_ALLOC_SIZE(set_size);
  CPU_ZERO_S(set_bytes, set);
  for (int p : c.processors) CPU_SET_S(p, set_bytes, set);
  std::vector<char*> args;
  for (const std::string& a : c.argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  auto start = std::chrono::steady_clock::now();
  pid_t child = fork();
  if (child == 0) {
    if (chdir(folder.c_str()) != 0) _exit(127);
    if (!c.processors.empty() && sched_setaffinity(0, set_bytes, set) != 0) _exit(127);
    if (!stdout_path.empty()) {
      int out = open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (out < 0 || dup2(out, 1) < 0) _exit(127);
    }
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  CPU_FREE(set);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s (%s) failed (status %d)\n", c.argv[0].c_str(), c.label.c_str(),
                 status);
    std::exit(1);
  }
  if (!keep) fs::remove_all(folder);
  const double processor_seconds = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
  return {seconds, usage.ru_maxrss, usage.ru_minflt + usage.ru_majflt,
          seconds > 0 ? processor_seconds / seconds : 0};
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The value below which fraction q of v lies, interpolated between the two
// nearest (q 0.25 and 0.75: the quartiles).
double quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  double at = q * static_cast<double>(v.size() - 1);
  std::size_t low = static_cast<std::size_t>(at);
  std::size_t high = std::min(low + 1, v.size() - 1);
  return v[low] + (at - static_cast<double>(low)) * (v[high] - v[low]);
}

// Round by round, what a took over what b took in the same round: the two
// ran close together, so the ratio drifts less than either time.
std::vector<double> ratios(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> r;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) r.push_back(a[i] / b[i]);
  return r;
}

// "1.23 (1.10-1.31)": the median of the ratios of the rounds and their
// quartiles.
std::string spread_of(const std::vector<double>& v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f (%.2f-%.2f)", median(v), quantile(v, 0.25),
                quantile(v, 0.75));
  return text;
}

// "met" or "MISSED", for a target line.
const char* verdict(bool met) { return met ? "met" : "MISSED"; }

}  // namespace

int main(int argc, char** argv) {
  std::string write_floor, zlib_program, against, place, only;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--write-floor") == 0 && i + 1 < argc) {
      write_floor = fs::absolute(argv[++i]).string();
    } else if (std::strcmp(argv[i], "--zlib-program") == 0 && i + 1 < argc) {
      zlib_program = fs::absolute(argv[++i]).string();
    } else if (std::strcmp(argv[i], "--against") == 0 && i + 1 < argc) {
      against = fs::absolute(argv[++i]).string();
    } else if (std::strcmp(argv[i], "--place") == 0 && i + 1 < argc) {
      place = argv[++i];
    } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
      only = argv[++i];
    } else {
      positional.push_back(argv[i]);
    }
  }
  if (positional.size() != 5) {
    std::fprintf(stderr,
                 "usage: %s ROUNDS OUTPUT_ROOT PROGRAM LIMIT_LOOP ARCHIVE"
                 " [--write-floor WRITE_FLOOR] [--zlib-program ZLIB_PROGRAM]"
                 " [--against OTHER_PROGRAM] [--place disk|tmpfs] [--only LETTERS]\n",
                 argv[0]);
    return 2;
  }
  int rounds = std::max(1, std::atoi(positional[0].c_str()));
  fs::path root = fs::absolute(positional[1]);
  std::string program = fs::absolute(positional[2]).string();
  std::string loop = fs::absolute(positional[3]).string();
  std::string archive = fs::absolute(positional[4]).string();
  // Which runs to make, by letter; the program's own (a) always runs.
  auto wanted = [&](char letter) { return only.empty() || only.find(letter) != std::string::npos; };
  if (!wanted('z')) zlib_program.clear();
  if (!wanted('e')) write_floor.clear();

  const std::vector<int> all = own_processors();
  const std::size_t n = all.size();
  auto first = [&](std::size_t count) {
    return std::vector<int>(all.begin(), all.begin() + count);
  };
  auto on = [&](std::size_t count) {
    return count == n ? "all " + std::to_string(n) + " processors"
                      : std::to_string(count) + (count == 1 ? " processor" : " processors");
  };

  // The program's runs, each followed by the other program's on the same
  // processors when there is one to hold it against, so that each pair
  // runs side by side in every round.
  constexpr std::size_t none = static_cast<std::size_t>(-1);
  std::vector<command> commands;
  std::vector<std::size_t> program_runs, against_runs;
  std::vector<std::size_t> counts;
  for (std::size_t count : {std::size_t{1}, std::size_t{2}, std::size_t{4}}) {
    if (count < n) counts.push_back(count);
  }
  counts.push_back(n);
  for (std::size_t count : counts) {
    std::vector<int> set = count == n ? std::vector<int>{} : first(count);
    program_runs.push_back(commands.size());
    commands.push_back({"a program, " + on(count), {program, archive}, set, true});
    against_runs.push_back(against.empty() ? none : commands.size());
    if (!against.empty())
      commands.push_back({"p held against, " + on(count), {against, archive}, set, true});
  }
  std::size_t zlib_all = none;
  if (!zlib_program.empty()) {
    if (n > 1)
      commands.push_back({"z zlib-only, " + on(1), {zlib_program, archive}, first(1), true});
    zlib_all = commands.size();
    commands.push_back({"z zlib-only, " + on(n), {zlib_program, archive}, {}, true});
  }
  std::size_t b = none, c = none, d = none, e = none, f = none;
  if (wanted('b')) {
    b = commands.size();
    commands.push_back({"b libdeflate loop", {loop, "libdeflate", archive}, {}});
  }
  if (wanted('c')) {
    c = commands.size();
    commands.push_back({"c zlib loop", {loop, "zlib", archive}, {}});
  }
  if (wanted('d')) {
    d = commands.size();
    commands.push_back(
        {"d b + texture bytes", {loop, "libdeflate", archive, "--texture-bytes"}, {}});
  }
  if (!write_floor.empty()) {
    fs::path list = root / "write-floor.list";
    fs::path written = root / "write-floor-plan";
    std::printf("writing the write floor's list from one run of the program (untimed)\n");
    std::fflush(stdout);
    run_in(written, {"program, for the write floor's list", {program, archive}, {}}, true);
    fs::create_directories(root);
    run_in(root / "write-floor-scratch",
           {"write floor's list", {write_floor, "plan", archive, written.string()}, {}}, false,
           list);
    fs::remove_all(written);
    e = commands.size();
    commands.push_back({"e write floor", {write_floor, "write", list.string()}, {}});
    if (wanted('f')) {
      f = commands.size();
      commands.push_back({"f side-by-side write floor, " + std::to_string(n) + " threads",
                          {write_floor, "write", list.string(), std::to_string(n)},
                          {}});
    }
  }

  const std::size_t count = commands.size();
  std::vector<std::vector<double>> times(count), faults(count), busy(count);
  std::vector<long> peak_rss(count, 0);
  std::vector<std::size_t> order(count);
  for (int round = 0; round < rounds; ++round) {
    // The order rotates from round to round, and runs backwards every
    // other round, so that no run always follows the same one (a pair's
    // two sides take turns going first).
    for (std::size_t k = 0; k < count; ++k) order[k] = (round + k) % count;
    if (round % 2 == 1) std::reverse(order.begin(), order.end());
    for (std::size_t which : order) {
      fs::path folder = root / ("round" + std::to_string(round) + "-" + std::to_string(which));
      measurement m = run_in(folder, commands[which]);
      times[which].push_back(m.seconds);
      faults[which].push_back(static_cast<double>(m.page_faults));
      busy[which].push_back(m.busy);
      peak_rss[which] = std::max(peak_rss[which], m.max_rss_kib);
      std::printf("round %d  %-36s %7.3f s  max RSS %7.1f MiB  busy %5.2f  page faults %ld\n",
                  round, commands[which].label.c_str(), m.seconds, m.max_rss_kib / 1024.0, m.busy,
                  m.page_faults);
      std::fflush(stdout);
    }
  }

  std::vector<double> med(count);
  for (std::size_t k = 0; k < count; ++k) med[k] = median(times[k]);
  std::printf("\nmedians over %d rounds, output in %s%s%s:\n", rounds, root.c_str(),
              place.empty() ? "" : ", on the ", place.c_str());
  std::printf("  %-36s %9s %17s %10s %5s %11s %6s %6s %6s %6s %6s\n", "run", "median", "min-max",
              "peak RSS", "busy", "page faults", "a/b", "c/a", "a/d", "a/e", "a/f");
  for (std::size_t k = 0; k < count; ++k) {
    auto [low, high] = std::minmax_element(times[k].begin(), times[k].end());
    char range[32];
    std::snprintf(range, sizeof range, "%.3f-%.3f", *low, *high);
    std::printf("  %-36s %7.3f s %17s %6.1f MiB %5.2f %11.0f", commands[k].label.c_str(), med[k],
                range, peak_rss[k] / 1024.0, median(busy[k]), median(faults[k]));
    if (commands[k].is_program) {
      auto ratio = [&](std::size_t over, std::size_t under) {
        if (over == none || under == none) {
          std::printf(" %6s", "-");
        } else {
          std::printf(" %6.2f", med[over] / med[under]);
        }
      };
      ratio(k, b);
      ratio(c, k);
      ratio(k, d);
      ratio(k, e);
      ratio(k, f);
    }
    std::printf("\n");
  }

  // The ratios that judge the program, each from the rounds' own pairs:
  // the median and the quartiles of a/e round by round (and a/p, a/b).
  std::printf("\nround by round, median (quartiles):\n");
  for (std::size_t i = 0; i < program_runs.size(); ++i) {
    std::size_t a = program_runs[i];
    std::printf("  %-36s", commands[a].label.c_str());
    if (e != none) std::printf("  a/e %s", spread_of(ratios(times[a], times[e])).c_str());
    if (f != none) std::printf("  a/f %s", spread_of(ratios(times[a], times[f])).c_str());
    if (against_runs[i] != none) {
      std::printf("  a/p %s", spread_of(ratios(times[a], times[against_runs[i]])).c_str());
    }
    if (b != none) std::printf("  a/b %s", spread_of(ratios(times[a], times[b])).c_str());
    std::printf("\n");
  }

  // The targets, against the runs above (the program's "a" in each ratio).
  const std::size_t one = program_runs.front(), every = program_runs.back();
  std::size_t four = none;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    if (counts[i] == 4 && counts[i] != n) four = program_runs[i];
  }
  std::printf("\ntargets%s:\n", place.empty() ? "" : (" on the " + place).c_str());
  // Written side by side, the program is judged against both floors: the
  // one-writer floor it must beat, and the machine's own.
  auto judged = [&](const char* where, const char* ratio_name, std::size_t a, std::size_t floor,
                    double most, bool needs_eight) {
    if (a == none || floor == none) return;
    const double ratio = med[a] / med[floor];
    std::printf(
        "  %s: %s <= %.2g on %s: %.2f  %s\n", where, ratio_name, most,
        a == every ? "all processors, on a machine of 8 or more" : "4 processors", ratio,
        needs_eight && n < 8 ? "(not judged: fewer than 8 processors)" : verdict(ratio <= most));
  };
  if (place != "tmpfs") {
    judged("disk", "a/e", every, e, 0.8, true);
    judged("disk", "a/f", every, f, 3.5, true);
  }
  if (place != "disk") {
    judged("tmpfs", "a/e", every, e, 0.5, true);
    judged("tmpfs", "a/f", every, f, 2.5, true);
    judged("tmpfs", "a/e", four, e, 0.9, false);
  }
  if (b != none) {
    std::printf("  a/b <= 1.3 on one processor: %.2f  %s\n", med[one] / med[b],
                verdict(med[one] / med[b] <= 1.3));
  }
  if (against_runs.front() != none) {
    double ratio = med[one] / med[against_runs.front()];
    // Paired runs of one program against itself differ by a percent or so.
    std::printf("  one processor no slower than the program held against (a/p <= 1.02): %.2f  %s\n",
                ratio, verdict(ratio <= 1.02));
  }
  if (zlib_all != none && c != none) {
    double speedup = med[c] / med[zlib_all];
    std::printf("  zlib-only on all processors at least 3x faster than c: c/z = %.2f  %s\n",
                speedup, verdict(speedup >= 3.0));
  }
  long peak = 0;
  for (std::size_t a : program_runs) peak = std::max(peak, peak_rss[a]);
  std::printf("  peak RSS <= 320 MiB at every processor count: at most %.1f MiB  %s\n",
              peak / 1024.0, verdict(peak <= 320 * 1024));
  return 0;
}
