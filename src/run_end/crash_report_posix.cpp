#include "run_end/crash_report.h"

#include <pthread.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>
#include <cerrno>
#include <cstddef>
#include <exception>
#include <memory>
#include <new>

#include "run_end/run_report.h"

// Linux has no structured exceptions. This layer stands in for them: the
// fault signals are caught on an alternate stack (so that a stack overflow
// can still be reported), their si_code is mapped onto the exception code of
// the same fault, and the faulting instruction's address is taken from the
// signal context. Uncaught C++ exceptions come through std::terminate.

namespace {

// The handler needs a stack of its own when the program's stack is the thing
// that ran out. Static storage: nothing is allocated at start-up, and pages
// that are never touched cost nothing.
alignas(16) char alternate_stack[256 * 1024];

// Where the main stack lies, found once at installation; reading it inside the
// handler would not be async-signal-safe.
std::uintptr_t stack_low = 0;   // lowest address the stack may grow to
std::uintptr_t stack_high = 0;  // one past its highest address

// The kernel keeps a gap of 256 pages below a growing stack; a fault there,
// or this close to the stack pointer, is the stack running out.
constexpr std::uintptr_t guard_span = 1024 * 1024;
constexpr std::uintptr_t near_stack_pointer = 64 * 1024;

constexpr int fault_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP};

void find_main_stack() {
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return;
  void* base = nullptr;
  std::size_t size = 0;
  if (pthread_attr_getstack(&attributes, &base, &size) == 0) {
    stack_low = reinterpret_cast<std::uintptr_t>(base);
    stack_high = stack_low + size;
  }
  pthread_attr_destroy(&attributes);
}

std::uintptr_t instruction_pointer(const ucontext_t* context, const siginfo_t* info) {
  (void)info;
#if defined(__x86_64__)
  return static_cast<std::uintptr_t>(context->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return static_cast<std::uintptr_t>(context->uc_mcontext.pc);
#else
  // Elsewhere the fault address stands in for the instruction's.
  (void)context;
  return reinterpret_cast<std::uintptr_t>(info->si_addr);
#endif
}

std::uintptr_t stack_pointer(const ucontext_t* context) {
#if defined(__x86_64__)
  return static_cast<std::uintptr_t>(context->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
  return static_cast<std::uintptr_t>(context->uc_mcontext.sp);
#else
  (void)context;
  return 0;
#endif
}

bool is_stack_overflow(const siginfo_t* info, const ucontext_t* context) {
  std::uintptr_t fault = reinterpret_cast<std::uintptr_t>(info->si_addr);
  // Beyond the top of the stack lies the environment, not room to grow.
  if (stack_high != 0 && fault >= stack_high) return false;
  std::uintptr_t sp = stack_pointer(context);
  if (sp != 0 && fault + near_stack_pointer >= sp && fault <= sp + near_stack_pointer) {
    return true;
  }
  return stack_low != 0 && fault < stack_low && fault + guard_span >= stack_low;
}

std::uint32_t code_for(int signal, const siginfo_t* info, const ucontext_t* context) {
  switch (signal) {
    case SIGSEGV:
      return is_stack_overflow(info, context) ? exception_codes::stack_overflow
                                              : exception_codes::access_violation;
    case SIGBUS:
      return info->si_code == BUS_ADRALN ? exception_codes::datatype_misalignment
                                         : exception_codes::in_page_error;
    case SIGILL:
      return info->si_code == ILL_PRVOPC || info->si_code == ILL_PRVREG
                 ? exception_codes::priv_instruction
                 : exception_codes::illegal_instruction;
    case SIGFPE:
      switch (info->si_code) {
        case FPE_INTOVF:
          return exception_codes::int_overflow;
        case FPE_FLTDIV:
          return exception_codes::flt_divide_by_zero;
        case FPE_FLTOVF:
          return exception_codes::flt_overflow;
        case FPE_FLTUND:
          return exception_codes::flt_underflow;
        case FPE_FLTRES:
          return exception_codes::flt_inexact_result;
        case FPE_FLTINV:
          return exception_codes::flt_invalid_operation;
        case FPE_FLTSUB:
          return exception_codes::array_bounds_exceeded;
        // FPE_INTDIV, and a SIGFPE that carries no fault code (one sent
        // with kill): integer division is what raises it in practice.
        default:
          return exception_codes::int_divide_by_zero;
      }
    case SIGTRAP:
      return info->si_code == TRAP_TRACE ? exception_codes::single_step
                                         : exception_codes::breakpoint;
    default:
      return 0;
  }
}

void on_fault(int signal, siginfo_t* info, void* raw_context) {
  const auto* context = static_cast<const ucontext_t*>(raw_context);
  crash_filter(code_for(signal, info, context), instruction_pointer(context, info));
}

// The runtime calls this for an exception no handler caught. The address is
// the point in the runtime that gave up on it, the nearest a terminate
// handler can come to where the exception was raised.
[[noreturn]] void on_terminate() {
  crash_filter(exception_codes::cpp_exception,
               reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)));
}

}  // namespace

namespace {

// A thread's own alternate stack, released when the thread ends; the
// handler is the process's, the stack it runs on is per thread.
constexpr std::size_t thread_alternate_stack_size = 64 * 1024;

struct thread_alternate_stack {
  std::unique_ptr<char[]> memory;
  ~thread_alternate_stack() {
    if (memory == nullptr) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
  }
};

}  // namespace

bool install_crash_filter_on_this_thread() {
  thread_local thread_alternate_stack room;
  if (room.memory != nullptr) return true;
  room.memory.reset(new (std::nothrow) char[thread_alternate_stack_size]);
  if (room.memory == nullptr) return false;
  stack_t stack{};
  stack.ss_sp = room.memory.get();
  stack.ss_size = thread_alternate_stack_size;
  sigaltstack(&stack, nullptr);
  return true;
}

void remove_file_while_crashing(const char* path, int fd) {
  (void)fd;
  unlink(path);
}

void wait_for_the_end_of_the_process() {
  for (;;) pause();
}

void install_crash_filter() {
  find_main_stack();

  stack_t stack{};
  stack.ss_sp = alternate_stack;
  stack.ss_size = sizeof(alternate_stack);
  sigaltstack(&stack, nullptr);

  struct sigaction action {};
  action.sa_sigaction = on_fault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int signal : fault_signals) {
    sigaction(signal, &action, nullptr);
  }

  std::set_terminate(on_terminate);
}

void write_report_and_end_process(const char* line, std::size_t length) {
  // One write, so the line cannot be torn by other output; a short write is
  // carried on from where it stopped.
  while (length > 0) {
    ssize_t written = write(2, line, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    line += written;
    length -= static_cast<std::size_t>(written);
  }
  // _exit runs no exit handlers and flushes no stream: what standard output
  // still holds is lost, as the report promises.
  _exit(status_crashed);
}
