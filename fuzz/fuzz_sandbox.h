#pragma once
// What the fuzz targets that write files share: a fresh folder per input,
// with a sentinel folder and an `outside` file beside it that must come
// through every input untouched; the end of a run caught instead of leaving
// the process; and checks that an input leaves no descriptor open and no
// output file larger than it may be. A broken promise aborts, which
// libFuzzer reports as a finding with the input that broke it.

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "image/bitmap_codecs.h"
#include "image/library_run_end.h"

namespace fuzz_sandbox {

namespace fs = std::filesystem;

// A copy of standard error taken before libFuzzer closes it
// (-close_fd_mask), so that a broken check is still named in the log.
inline int& report_fd() {
  static int fd = -1;
  return fd;
}

inline void copy_report_channel() {
  if (report_fd() < 0) report_fd() = dup(2);
}

[[noreturn]] inline void broken(const std::string& what) {
  const std::string line = "fuzz check failed: " + what + "\n";
  int fd = report_fd() >= 0 ? report_fd() : 2;
  if (write(fd, line.data(), line.size()) < 0) std::abort();
  std::abort();
}

inline std::string read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_whole(const fs::path& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) broken("could not write " + path.string());
}

inline std::size_t open_descriptors() {
  std::size_t count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
  }
  return count;
}

// Everything below root, by relative path, links not followed: folders map
// to "<folder>", links to "<link to TARGET>", FIFOs and the like (never
// opened, which could wait) to "<special>", files to their bytes.
inline std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> found;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = entry.path().lexically_relative(root).string();
    if (entry.is_symlink()) {
      found[name] = "<link to " + fs::read_symlink(entry.path()).string() + ">";
    } else if (entry.is_directory()) {
      found[name] = "<folder>";
    } else if (!entry.is_regular_file()) {
      found[name] = "<special>";
    } else {
      found[name] = read_whole(entry.path());
    }
  }
  return found;
}

// What a user's folder may already hold at an entry's name, planted in the
// run folder before each run by the targets that ask for it
// (sandbox::plant_existing_names): links that lead outside the folder, to
// nowhere, to a folder and to the archive, a FIFO, and a hard link to the
// archive. None of them may be written through, waited on, or lead to the
// archive being changed; a link may be replaced by a file.
struct planted_link {
  const char* name;
  const char* target;
};
constexpr planted_link planted_links[] = {
    {"link-out", "../outside"},       // a file outside the folder
    {"link-none", "../outside-new"},  // nothing yet, outside the folder
    {"link-dir", "../sentinel"},      // a folder outside the folder
    {"link-self", "../input"},        // the archive being read
    {"link-self.dds", "../input"},    // the archive, at the name of link-self.phyre's texture
};
constexpr const char* planted_fifo = "fifo";
constexpr const char* planted_hard_link = "hard-self";  // the archive, by a hard link

// The process-wide set-up, once per fuzzer: the codecs the program
// registers at start-up (without its crash filter, which would take the
// faults away from the sanitizers), and a run exit that throws.
inline void set_up_process() {
  copy_report_channel();
  register_bitmap_codecs();
  set_run_exit([](int status) { throw run_ended{status}; });
}

class sandbox {
 public:
  // root/run is the fresh folder an input works in (with a folder `sub`,
  // so names with a folder part can be written); root/sentinel/outside and
  // root/outside stand for everything the program must never touch;
  // root/input is where a target may put the input as a file.
  sandbox() {
    std::string pattern = (fs::temp_directory_path() / "dunmarrow-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) broken("mkdtemp failed");
    root_ = pattern;
    fs::create_directory(root_ / "sentinel");
    const std::string text = "must stay as it is\n";
    write_whole(root_ / "sentinel" / "outside", reinterpret_cast<const std::uint8_t*>(text.data()),
                text.size());
    write_whole(root_ / "outside", reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    expected_ = snapshot(root_);
    home_ = fs::current_path();
  }

  ~sandbox() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  fs::path input_path() const { return root_ / "input"; }

  // Puts the input where input_path() names it; the run must leave it as
  // it is, like everything else beside its folder.
  void write_input(const std::uint8_t* data, std::size_t size) {
    write_whole(input_path(), data, size);
    input_.assign(reinterpret_cast<const char*>(data), size);
    has_input_ = true;
  }

  fs::path run_path() const { return root_ / "run"; }

  // Every later run starts with the names of planted_links, planted_fifo
  // and planted_hard_link (the input's, when there is one) in its folder.
  void plant_existing_names() { plant_ = true; }
  // A file beside the sandbox, for what a target captures around a run.
  fs::path capture_path() const { return root_.string() + ".out"; }

  // Runs body in the fresh folder and returns the status the run ended
  // with (-1 from end_run), or what body returned. max_file_size bounds
  // every file the input leaves behind. Given left, it receives what the
  // run left in its folder, before the folder is removed.
  template <typename body_type>
  int run(body_type body, std::uintmax_t max_file_size,
          std::map<std::string, std::string>* left = nullptr) {
    std::error_code ignored;
    fs::create_directories(run_path() / "sub");
    if (plant_) plant();
    std::size_t descriptors = open_descriptors();
    if (chdir(run_path().c_str()) != 0) broken("chdir into the run folder failed");
    int status = 0;
    try {
      status = body();
    } catch (const run_ended& end) {
      status = end.status;
    }
    // Back to where libFuzzer keeps its corpus and artifacts, which it may
    // name by relative paths.
    if (chdir(home_.c_str()) != 0) broken("chdir back failed");
    std::fflush(stdout);

    if (status != status_ok && status != status_failed) {
      broken("run ended with status " + std::to_string(status));
    }
    if (open_descriptors() != descriptors) broken("the run left a descriptor open");
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(run_path())) {
      if (entry.is_symlink() && !is_planted_link(entry.path())) {
        broken("the run made a symbolic link: " + entry.path().string());
      }
      if (entry.is_regular_file() && entry.file_size() > max_file_size) {
        broken("the run wrote " + std::to_string(entry.file_size()) + " bytes to " +
               entry.path().string() + ", more than the input can account for");
      }
    }
    if (left != nullptr) *left = snapshot(run_path());
    fs::remove_all(run_path(), ignored);
    if (fs::exists(run_path())) broken("could not remove the run folder");
    if (has_input_ && read_whole(input_path()) != input_) broken("the run changed its input file");
    has_input_ = false;
    fs::remove(input_path(), ignored);
    if (snapshot(root_) != expected_) broken("something beside the run folder changed");
    return status;
  }

 private:
  void plant() {
    for (const planted_link& link : planted_links) {
      fs::create_symlink(link.target, run_path() / link.name);
    }
    if (mkfifo((run_path() / planted_fifo).c_str(), 0644) != 0) broken("mkfifo failed");
    if (has_input_) fs::create_hard_link(input_path(), run_path() / planted_hard_link);
  }

  // A link the run found planted and left as it was.
  bool is_planted_link(const fs::path& path) const {
    if (!plant_ || path.parent_path() != run_path()) return false;
    for (const planted_link& link : planted_links) {
      if (path.filename() == link.name) return fs::read_symlink(path) == link.target;
    }
    return false;
  }

  bool plant_ = false;
  fs::path root_;
  fs::path home_;
  std::string input_;
  bool has_input_ = false;
  std::map<std::string, std::string> expected_;
};

// Standard output and standard error, as one stream, while body runs: the
// descriptors are pointed at a file of their own and put back after.
template <typename body_type>
std::string capture_output(const fs::path& file, body_type body) {
  std::fflush(stdout);
  std::fflush(stderr);
  const int saved_out = dup(1);
  const int saved_err = dup(2);
  std::FILE* capture = std::fopen(file.c_str(), "wb");
  if (capture == nullptr) broken("could not open " + file.string());
  dup2(fileno(capture), 1);
  dup2(fileno(capture), 2);
  body();
  std::fflush(stdout);
  std::fflush(stderr);
  // A descriptor libFuzzer had closed (-close_fd_mask) is closed again.
  if (saved_out >= 0) {
    dup2(saved_out, 1);
    close(saved_out);
  } else {
    close(1);
  }
  if (saved_err >= 0) {
    dup2(saved_err, 2);
    close(saved_err);
  } else {
    close(2);
  }
  std::fclose(capture);
  std::string text = read_whole(file);
  fs::remove(file);
  return text;
}

}  // namespace fuzz_sandbox
