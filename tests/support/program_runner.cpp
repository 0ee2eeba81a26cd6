#include "program_runner.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <tuple>

namespace fs = std::filesystem;

temp_folder::temp_folder() {
  std::string pattern = (fs::temp_directory_path() / "dunmarrow-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

temp_folder::~temp_folder() {
  std::error_code ignored;
  // Tests may leave folders without write permission behind. Only real
  // folders are opened up: a link is never followed, so a test's link to
  // a device or a file outside (/dev/full, say) leaves its target alone.
  if (!fs::is_symlink(path_, ignored)) {
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->is_symlink(ignored) || !it->is_directory(ignored)) continue;
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(path_, ignored);
}

namespace {

// The environment variable's value when it is set and not empty, else the
// fallback (the path the build passes in, or a bare name for PATH).
std::string from_environment(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value ? value : fallback;
}

#ifndef DUNMARROW_DEFAULT_PROGRAM
#define DUNMARROW_DEFAULT_PROGRAM "dunmarrow"
#endif
#ifndef DUNMARROW_DEFAULT_LISTER
#define DUNMARROW_DEFAULT_LISTER "dunmarrow-list"
#endif
#ifndef DUNMARROW_DEFAULT_CRASH_PROBE
#define DUNMARROW_DEFAULT_CRASH_PROBE "crash_probe"
#endif
#ifndef DUNMARROW_DEFAULT_PROCESSOR_COUNT_PROBE
#define DUNMARROW_DEFAULT_PROCESSOR_COUNT_PROBE "processor_count_probe"
#endif
#ifndef DUNMARROW_DEFAULT_PICTURE_LIBRARY_PROBE
#define DUNMARROW_DEFAULT_PICTURE_LIBRARY_PROBE "picture_library_probe"
#endif

}  // namespace

std::string program_under_test() {
  return from_environment("DUNMARROW_PROGRAM", DUNMARROW_DEFAULT_PROGRAM);
}

std::string lister_under_test() {
  return from_environment("DUNMARROW_LISTER", DUNMARROW_DEFAULT_LISTER);
}

std::string packer_under_test() {
  if (const char* packer = std::getenv("DUNMARROW_PACKER"); packer != nullptr && *packer) {
    return packer;
  }
#ifdef DUNMARROW_DEFAULT_PACKER
  return DUNMARROW_DEFAULT_PACKER;
#else
  return "dunmarrow-pack";
#endif
}

std::string crash_probe_under_test() {
  return from_environment("DUNMARROW_CRASH_PROBE", DUNMARROW_DEFAULT_CRASH_PROBE);
}

std::string processor_count_probe_under_test() {
  return from_environment("DUNMARROW_PROCESSOR_COUNT_PROBE",
                          DUNMARROW_DEFAULT_PROCESSOR_COUNT_PROBE);
}

std::string picture_library_probe_under_test() {
  return from_environment("DUNMARROW_PICTURE_LIBRARY_PROBE",
                          DUNMARROW_DEFAULT_PICTURE_LIBRARY_PROBE);
}

std::vector<std::string> program_launcher() {
  std::vector<std::string> words;
  const char* launcher = std::getenv("DUNMARROW_LAUNCHER");
  std::string rest = launcher != nullptr ? launcher : "";
  std::size_t start = 0;
  while (start < rest.size()) {
    std::size_t end = rest.find(' ', start);
    if (end == std::string::npos) end = rest.size();
    if (end > start) words.push_back(rest.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

bool testing_windows_program() {
  std::string name = program_under_test();
  if (name.size() < 4) return false;
  std::string suffix = name.substr(name.size() - 4);
  for (char& c : suffix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return suffix == ".exe";
}

bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, const bytes& contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(contents.data()),
            static_cast<std::streamsize>(contents.size()));
  if (!out) throw std::runtime_error("could not write " + path.string());
}

namespace {

std::string read_text(const fs::path& path) {
  bytes b = read_file(path);
  return std::string(b.begin(), b.end());
}

}  // namespace

run_result run_program(const std::vector<std::string>& argv, const fs::path& cwd,
                       std::uint64_t address_space_limit, std::uint64_t file_size_limit,
                       const std::vector<int>& processors) {
  return run_program(argv, cwd,
                     run_options{address_space_limit, file_size_limit, processors, false});
}

namespace {

// What a folder holds, without reading or following anything: each entry's
// relative path, type, size and modification time.
using folder_listing = std::map<std::string, std::tuple<int, std::uintmax_t, std::int64_t>>;

folder_listing list_folder(const fs::path& folder) {
  folder_listing listing;
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(folder, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    struct stat st {};
    if (lstat(it->path().c_str(), &st) != 0) continue;
    listing[fs::relative(it->path(), folder).string()] = {
        static_cast<int>(st.st_mode), static_cast<std::uintmax_t>(st.st_size),
        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
  }
  return listing;
}

// A processor set sized for the highest processor named, like the
// kernel's own, so that machines beyond cpu_set_t's 1024 work too; null for
// none named.
struct processor_set {
  cpu_set_t* set = nullptr;
  std::size_t bytes = 0;
  explicit processor_set(const std::vector<int>& processors) {
    if (processors.empty()) return;
    int size = 1;
    for (int p : processors) size = std::max(size, p + 1);
    set = CPU_ALLOC(size);
    bytes = CPU_ALLOC_SIZE(size);
    CPU_ZERO_S(bytes, set);
    for (int p : processors) CPU_SET_S(p, bytes, set);
  }
  ~processor_set() {
    if (set != nullptr) CPU_FREE(set);
  }
  processor_set(const processor_set&) = delete;
  processor_set& operator=(const processor_set&) = delete;
};

// Whether process pid holds the file at path open.
bool holds_open(pid_t pid, const fs::path& path) {
  std::error_code ignored;
  const fs::path proc_fds = "/proc/" + std::to_string(pid) + "/fd";
  for (auto it = fs::directory_iterator(proc_fds, ignored); it != fs::directory_iterator();
       it.increment(ignored)) {
    if (fs::read_symlink(it->path(), ignored) == path) return true;
  }
  return false;
}

// Puts every thread of process pid on the processors of set.
void move_threads(pid_t pid, const processor_set& set) {
  std::error_code ignored;
  // The first thread first: threads it starts from then on inherit the set.
  sched_setaffinity(pid, set.bytes, set.set);
  const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
  for (auto it = fs::directory_iterator(tasks, ignored); it != fs::directory_iterator();
       it.increment(ignored)) {
    sched_setaffinity(static_cast<pid_t>(std::stol(it->path().filename().string())), set.bytes,
                      set.set);
  }
}

// Whether the pipe whose reading end is fd holds all it can.
bool pipe_is_full(int fd) {
  int held = 0;
  const int room = fcntl(fd, F_GETPIPE_SZ);
  return ioctl(fd, FIONREAD, &held) == 0 && room > 0 && held >= room;
}

// Starts the command once in cwd, as run_program describes, and waits for it.
run_result run_once(const std::vector<std::string>& command, bool exec_on_path, const fs::path& cwd,
                    const run_options& options) {
  const std::uint64_t address_space_limit = options.address_space_limit;
  const std::uint64_t file_size_limit = options.file_size_limit;
  const std::vector<int>& processors = options.processors;
  temp_folder capture;
  fs::path out_path = capture.path() / "stdout";
  fs::path err_path = capture.path() / "stderr";

  // Built before the fork, so that the child only redirects and execs.
  std::vector<char*> args;
  for (const std::string& a : command) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  const processor_set start_set(processors);
  const processor_set later_set(options.processors_once_started);
  fs::path watched;  // the file whose open says the program has counted its processors
  if (later_set.set != nullptr && command.size() > 1) {
    std::error_code ignored;
    watched = fs::weakly_canonical(fs::absolute(cwd / command.back()), ignored);
  }
  int output_pipe[2] = {-1, -1};
  if (options.when_output_blocks && pipe2(output_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int out = output_pipe[1] >= 0
                  ? output_pipe[1]
                  : open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (in < 0 || out < 0 || err < 0 || chdir(cwd.c_str()) != 0) _exit(127);
    // The copies keep no descriptor of their own beyond the exec.
    dup2(in, 0);
    dup2(out, 1);
    dup2(options.merge_output ? out : err, 2);
    if (options.open_files_limit != 0) {
      struct rlimit limit {
        options.open_files_limit, options.open_files_limit
      };
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(127);
    }
    if (address_space_limit != 0) {
      struct rlimit limit {
        address_space_limit, address_space_limit
      };
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
    }
    // A disposition of SIG_IGN survives exec, so a parent that ignores
    // SIGXFSZ (some shells and CI runners do) would hide a program that
    // forgets to. The program starts as it would from a plain shell, and
    // must keep a file-size limit from killing it by itself.
    signal(SIGXFSZ, SIG_DFL);
    if (file_size_limit != 0) {
      struct rlimit limit {
        file_size_limit, file_size_limit
      };
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    if (options.stack_limit != 0) {
      struct rlimit limit {
        options.stack_limit, options.stack_limit
      };
      if (setrlimit(RLIMIT_STACK, &limit) != 0) _exit(127);
    }
    if (start_set.set != nullptr && sched_setaffinity(0, start_set.bytes, start_set.set) != 0) {
      _exit(127);
    }
    if (exec_on_path) {
      execvp(args[0], args.data());
    } else {
      execv(args[0], args.data());
    }
    _exit(127);
  }
  if (output_pipe[1] >= 0) close(output_pipe[1]);
  int wait_status = 0;
  struct rusage usage {};
  bool ended = false;
  bool moving = !watched.empty();
  bool blocking = output_pipe[0] >= 0;
  while (!ended && (moving || blocking)) {
    ended = wait4(pid, &wait_status, WNOHANG, &usage) == pid;
    if (ended) break;
    if (moving && holds_open(pid, watched)) {
      move_threads(pid, later_set);
      moving = false;
    }
    if (blocking && pipe_is_full(output_pipe[0])) {
      options.when_output_blocks();
      blocking = false;
    }
    usleep(200);
  }
  std::string piped;
  if (output_pipe[0] >= 0) {
    char buffer[1 << 16];
    for (;;) {
      const ssize_t got = read(output_pipe[0], buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      piped.append(buffer, static_cast<std::size_t>(got));
    }
    close(output_pipe[0]);
  }
  while (!ended && wait4(pid, &wait_status, 0, &usage) < 0) {}

  run_result result;
  result.peak_rss_kib = usage.ru_maxrss;
  if (WIFEXITED(wait_status)) result.exit_status = WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) result.signal = WTERMSIG(wait_status);
  result.out = output_pipe[0] >= 0 ? piped : read_text(out_path);
  result.err = read_text(err_path);
  return result;
}

}  // namespace

run_result run_program(const std::vector<std::string>& argv, const fs::path& cwd,
                       const run_options& options) {
  // Only the programs under test are the launcher's; a tool the tests use
  // (an image decoder, say) is a program of this machine and runs as it is.
  bool under_test =
      !argv.empty() && (argv[0] == program_under_test() || argv[0] == lister_under_test() ||
                        argv[0] == packer_under_test() || argv[0] == crash_probe_under_test() ||
                        argv[0] == processor_count_probe_under_test() ||
                        argv[0] == picture_library_probe_under_test());
  const std::vector<std::string> launcher =
      under_test ? program_launcher() : std::vector<std::string>{};
  std::vector<std::string> command = launcher;
  command.insert(command.end(), argv.begin(), argv.end());

  run_result result;
  if (launcher.empty()) {
    result = run_once(command, false, cwd, options);
  } else {
    // Under Wine, now and then (in about one pass of the suite in ten on a
    // loaded machine) the loader cannot map the page it shares with the
    // server at its fixed address, gives up before the program runs and
    // ends with status 1. With Wine's memory errors on
    // (scripts/test-windows.sh) it says so in one line and nothing else
    // happens; only such a run is started again, at most twice, and the
    // test's output says so. Anything else, a stack overflow's line
    // included, is the result as it stands.
    const std::string failed_start = "wine: failed to map the shared user data";
    folder_listing before = list_folder(cwd);
    for (int attempt = 1;; ++attempt) {
      result = run_once(command, true, cwd, options);
      const std::string printed = result.out + result.err;
      bool never_ran = result.exit_status == 1 && printed.find(failed_start) != std::string::npos &&
                       printed.find('\n') == printed.size() - 1 && list_folder(cwd) == before;
      if (!never_ran || attempt == 3) break;
      std::fprintf(stderr, "program_runner: Wine did not start %s (%s); starting it again\n",
                   argv[0].c_str(), printed.substr(0, printed.size() - 1).c_str());
    }
  }

  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(cwd, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->is_regular_file()) {
      result.files[fs::relative(it->path(), cwd).string()] = read_file(it->path());
    }
  }
  return result;
}

run_result extract(const bytes& archive, const extraction_setup& setup) {
  temp_folder work;
  fs::path archive_path = work.path() / "archive.dat";
  fs::path out = work.path() / "out";
  fs::create_directory(out);
  write_file(archive_path, archive);
  for (const std::string& folder : setup.folders) fs::create_directories(out / folder);
  for (const auto& [name, contents] : setup.files) write_file(out / name, contents);
  return run_program({program_under_test(), archive_path.string()}, out);
}
