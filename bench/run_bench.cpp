// Measures, interleaved over several rounds, each run into a fresh folder:
//   (a) the program on the archive,
//   (b) the plain loop with libdeflate (the limit),
//   (c) the plain loop with zlib,
//   (d) the libdeflate loop writing the texture files' bytes as well,
// and prints the medians, a/b, c/a, a/d and the peak resident set of (a).
//   run_bench ROUNDS OUTPUT_ROOT PROGRAM LIMIT_LOOP ARCHIVE
// The disk is synced before every run (untimed), so one run's writeback
// does not land in the next one's time.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct measurement {
  double seconds;
  long max_rss_kib;
  long minor_faults;
};

measurement run_in(const fs::path& folder, const std::vector<std::string>& argv) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  sync();
  auto start = std::chrono::steady_clock::now();
  pid_t child = fork();
  if (child == 0) {
    if (chdir(folder.c_str()) != 0) _exit(127);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed (status %d)\n", argv[0].c_str(), status);
    std::exit(1);
  }
  fs::remove_all(folder);
  return {seconds, usage.ru_maxrss, usage.ru_minflt};
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s ROUNDS OUTPUT_ROOT PROGRAM LIMIT_LOOP ARCHIVE\n", argv[0]);
    return 2;
  }
  int rounds = std::atoi(argv[1]);
  fs::path root = fs::absolute(argv[2]);
  std::string program = fs::absolute(argv[3]).string();
  std::string loop = fs::absolute(argv[4]).string();
  std::string archive = fs::absolute(argv[5]).string();

  const char* labels[4] = {"a program", "b libdeflate loop", "c zlib loop",
                           "d b + texture bytes"};
  std::vector<std::vector<std::string>> commands = {{program, archive},
                                                    {loop, "libdeflate", archive},
                                                    {loop, "zlib", archive},
                                                    {loop, "libdeflate", archive, "--texture-bytes"}};
  std::vector<double> times[4];
  std::vector<double> faults_a;
  long peak_rss_a = 0;

  for (int round = 0; round < rounds; ++round) {
    for (int k = 0; k < 4; ++k) {
      int which = (round + k) % 4;  // rotate the order from round to round
      fs::path folder = root / ("round" + std::to_string(round) + "-" + "abcd"[which]);
      measurement m = run_in(folder, commands[which]);
      times[which].push_back(m.seconds);
      if (which == 0) {
        peak_rss_a = std::max(peak_rss_a, m.max_rss_kib);
        faults_a.push_back(static_cast<double>(m.minor_faults));
      }
      std::printf("round %d  %-20s %7.3f s  max RSS %7.1f MiB  minor faults %ld\n", round,
                  labels[which], m.seconds, m.max_rss_kib / 1024.0, m.minor_faults);
      std::fflush(stdout);
    }
  }
  double a = median(times[0]), b = median(times[1]), c = median(times[2]), d = median(times[3]);
  std::printf("\nmedians over %d rounds: a %.3f s, b %.3f s, c %.3f s, d %.3f s\n", rounds, a, b,
              c, d);
  std::printf("a/b = %.2f (target <= 1.25)   c/a = %.2f (target >= 1.6)\n", a / b, c / a);
  std::printf("a/d = %.2f (the program against a loop that writes as many bytes)\n", a / d);
  std::printf("peak RSS of a: %.1f MiB; minor page faults of a (median): %.0f\n",
              peak_rss_a / 1024.0, median(faults_a));
  return 0;
}
