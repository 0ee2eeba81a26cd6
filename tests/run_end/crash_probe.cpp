// A small program that fails on purpose, in the way named by its one
// argument, with the crash filter installed exactly as in the real program
// (its main calls the same start_up first thing). Before failing it
// leaves text in the standard output buffer, which the crash report must not
// flush, and names on standard error the function that is about to fault, so
// that a test can tell the reported address lies inside it.

#include <barrier>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "archive/startup.h"
#include "pipeline/worker_thread.h"
#include "run_end/crash_report.h"

namespace {

volatile int divisor = 0;
volatile std::size_t huge_size = SIZE_MAX / 2;
volatile std::uintptr_t invalid_address = 16;  // inside the unmapped first page
volatile std::size_t depth_limit = SIZE_MAX;
std::uint8_t* volatile allocated = nullptr;

void name_function(const char* what, const void* function) {
  // %p is written differently by each runtime; this is the same everywhere.
  std::fprintf(stderr, "probe: %s at 0x%llx\n", what,
               static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(function)));
}

__attribute__((noinline)) int bad_read() {
  return *reinterpret_cast<volatile int*>(invalid_address);
}

// UndefinedBehaviorSanitizer would stop the program before the processor
// faults; the point here is the fault itself.
__attribute__((noinline, no_sanitize("undefined"))) int divide() { return 7 / divisor; }

// An instruction the processor refuses to decode (ud2 on x86).
__attribute__((noinline)) int illegal_instruction() { __builtin_trap(); }

// The breakpoint instruction a debugger plants, with no debugger attached.
__attribute__((noinline)) int breakpoint() {
#if defined(__x86_64__) || defined(__i386__)
  __asm__ volatile("int3");
#elif defined(__aarch64__)
  __asm__ volatile("brk #0");
#else
  __builtin_trap();
#endif
  return divisor;
}

// Each frame stays below a page: a bigger one makes Windows compilers call a
// stack-probe helper on entry, and the fault would be reported inside that.
__attribute__((noinline)) std::size_t recurse(std::size_t depth) {
  volatile char frame[2048];
  frame[0] = static_cast<char>(depth);
  if (depth == depth_limit) return 0;
  return recurse(depth + 1) + static_cast<std::size_t>(frame[0]);
}

int fail(const char* mode);

// A thread started as the program starts every one of its own (the entry
// pool's workers, the writing threads, the packer's workers), with the
// smallest stack any of them has: the crash filter must be on it without
// the thread doing anything itself.
constexpr std::size_t smallest_program_stack = 256u << 10;

template <typename Body>
void run_launched(Body& body) {
  worker_thread thread;
  if (!start_worker_thread(
          thread, [](void* raw) { (*static_cast<Body*>(raw))(); }, &body, smallest_program_stack)) {
    std::exit(3);
  }
  join_worker_thread(thread);
}

// "worker-MODE" fails in MODE on a thread of the program's launcher.
int fail_on_worker(const char* mode) {
  int result = 0;
  auto body = [&] { result = fail(mode); };
  run_launched(body);
  return result;
}

// "two-workers-bad-read": two threads, set up as workers, make a bad read
// at the same moment; the report must still be one line.
int fail_on_two_workers() {
  name_function("bad_read", reinterpret_cast<const void*>(&bad_read));
  std::barrier together(2);
  int results[2] = {};
  auto fault = [&](int i) {
    together.arrive_and_wait();
    results[i] = bad_read();
  };
  // Each thread is launched from a plain one, so that both run at once.
  std::thread first([&] {
    auto body = [&] { fault(0); };
    run_launched(body);
  });
  std::thread second([&] {
    auto body = [&] { fault(1); };
    run_launched(body);
  });
  first.join();
  second.join();
  return results[0] + results[1];
}

int throw_uncaught() { throw std::runtime_error("nobody catches this"); }

int allocate_too_much() {
  // Kept in a volatile so that the allocation cannot be optimised away.
  allocated = new std::uint8_t[huge_size];
  return allocated[0];
}

int overflow_stack() { return static_cast<int>(recurse(0)); }

int exit_cleanly() { return 0; }

// Each mode a test names, the function that faults (named on standard error
// first, so a test can hold the reported address to it; null for a failure
// that is no fault) and how to fail.
struct failure_mode {
  const char* mode;
  const char* faulting_name;
  const void* faulting_function;
  int (*fail)();
};

const failure_mode failure_modes[] = {
    {"exit", nullptr, nullptr, exit_cleanly},
    {"bad-read", "bad_read", reinterpret_cast<const void*>(&bad_read), bad_read},
    {"divide", "divide", reinterpret_cast<const void*>(&divide), divide},
    {"illegal-instruction", "illegal_instruction",
     reinterpret_cast<const void*>(&illegal_instruction), illegal_instruction},
    {"breakpoint", "breakpoint", reinterpret_cast<const void*>(&breakpoint), breakpoint},
    {"stack-overflow", "recurse", reinterpret_cast<const void*>(&recurse), overflow_stack},
    {"throw", nullptr, nullptr, throw_uncaught},
    {"allocate", nullptr, nullptr, allocate_too_much},
};

int fail(const char* mode) {
  if (std::strcmp(mode, "two-workers-bad-read") == 0) return fail_on_two_workers();
  if (std::strncmp(mode, "worker-", 7) == 0) return fail_on_worker(mode + 7);
  for (const failure_mode& f : failure_modes) {
    if (std::strcmp(mode, f.mode) != 0) continue;
    if (f.faulting_name != nullptr) name_function(f.faulting_name, f.faulting_function);
    return f.fail();
  }
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  start_up();
  // stdout goes to a file in the tests, so this stays in the buffer. fputs,
  // not printf: some Windows runtimes (Wine's) flush stdout after every
  // printf, so printf would leave nothing buffered to lose.
  std::fputs("text buffered before the failure\n", stdout);
  if (argc != 2) return 2;
  return fail(argv[1]);
}
