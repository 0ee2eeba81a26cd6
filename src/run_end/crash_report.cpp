#include "run_end/crash_report.h"

#include <atomic>

#include <cstddef>

namespace {

// The line is built by hand: printf and its relatives may take locks or
// allocate, and the filter runs inside signal handlers and after the heap
// has failed.
class line_builder {
 public:
  void text(const char* s) {
    while (*s != '\0' && used_ < sizeof(buffer_)) buffer_[used_++] = *s++;
  }

  // Upper-case hex, at least eight digits, more when the value needs them.
  void hex(std::uint64_t value) {
    char digits[16];
    int count = 0;
    do {
      digits[count++] = "0123456789ABCDEF"[value & 0xF];
      value >>= 4;
    } while (value != 0);
    while (count < 8) digits[count++] = '0';
    while (count > 0 && used_ < sizeof(buffer_)) buffer_[used_++] = digits[--count];
  }

  const char* data() const { return buffer_; }
  std::size_t size() const { return used_; }

 private:
  // Room for the fixed words, two 16-digit numbers and the longest name.
  char buffer_[160] = {};
  std::size_t used_ = 0;
};

// The file to remove on a crash; written only while no crash is reported
// (remove_on_crash and stop_removing_on_crash run on the thread that owns the file).
char removal_path[4096];
std::atomic<int> removal_fd{-1};
std::atomic<bool> removal_set{false};

}  // namespace

void remove_on_crash(const char* path, int fd) {
  removal_set = false;
  std::size_t length = 0;
  while (path[length] != '\0') ++length;
  if (length >= sizeof removal_path) return;
  for (std::size_t i = 0; i <= length; ++i) removal_path[i] = path[i];
  removal_fd = fd;
  removal_set = true;
}

void stop_removing_on_crash() { removal_set = false; }

void crash_filter(std::uint32_t code, std::uintptr_t address) {
  // Two threads may fail at once; only the first reports, and the others
  // wait for it to end the process, so that there is one line.
  static std::atomic<bool> reporting{false};
  if (reporting.exchange(true)) wait_for_the_end_of_the_process();
  line_builder line;
  line.text("Unhandled exception 0x");
  line.hex(code);
  line.text(" at 0x");
  line.hex(address);
  line.text(" (");
  line.text(exception_name(code));
  line.text(")\n");
  if (removal_set.exchange(false)) remove_file_while_crashing(removal_path, removal_fd);

  write_report_and_end_process(line.data(), line.size());
}
