#include "run_end/crash_report.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <io.h>
#include <exception>
#include <iterator>

#include "run_end/run_report.h"

// Windows raises a structured exception for every processor fault; the one
// filter of the process sees each one that no handler took, with the code
// and the faulting address in its exception record.
//
// An uncaught C++ exception does not arrive as 0xE06D7363 with this
// toolchain: its runtime raises a code of its own for every throw and, when
// no frame takes it and the filter lets it continue, calls std::terminate,
// which is where it is reported.

namespace {

constexpr bool same_text(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

// Each name the report prints, held against the system's own value of that
// name: a code mistyped in the table, or a name spelled differently from the
// system's, fails the build here.
#define DUNMARROW_NAMED_AS_THE_SYSTEM_NAMES_IT(name)                                \
  static_assert(same_text(exception_name(static_cast<std::uint32_t>(name)), #name), \
                #name " is not the name of its code")
DUNMARROW_NAMED_AS_THE_SYSTEM_NAMES_IT(EXCEPTION_GUARD_PAGE);
DUNMARROW_NAMED_AS_THE_SYSTEM_NAMES_IT(EXCEPTION_DATATYPE_MISALIGNMENT);
DUNMARROW_NAMED_AS_THE_SYSTEM_NAMES_IT(EXCEPTION_BREAKPOINT);
DUNMARROW_NAMED_AS_THE_SYSTEM_NAMES_IT(EXCEPTION_SINGLE_STEP);
DUNMARROW_NAMED_AS_THE_SYSTEM_NAMES_IT(EXCEPTION_ACCESS_VIOLATION);
DUNMARROW_NAMED_AS_THE_SYSTEM_NAMES_IT(EXCEPTION_IN_PAGE_ERROR);
DUNMARROW_NAMED_AS_THE_SYSTEM_NAMES_IT(EXCEPTION_INVALID_HANDLE);
DUNMARROW_NAMED_AS_THE_SYSTEM_NAMES_IT(EXCEPTION_ILLEGAL_INSTRUCTION);
DUNMARROW_NAMED_AS_THE_SYSTEM_NAMES_IT(EXCEPTION_NONCONTINUABLE_EXCEPTION);
DUNMARROW_NAMED_AS_THE_SYSTEM_NAMES_IT(EXCEPTION_INVALID_DISPOSITION);
DUNMARROW_NAMED_AS_THE_SYSTEM_NAMES_IT(EXCEPTION_ARRAY_BOUNDS_EXCEEDED);
DUNMARROW_NAMED_AS_THE_SYSTEM_NAMES_IT(EXCEPTION_FLT_DENORMAL_OPERAND);
DUNMARROW_NAMED_AS_THE_SYSTEM_NAMES_IT(EXCEPTION_FLT_DIVIDE_BY_ZERO);
DUNMARROW_NAMED_AS_THE_SYSTEM_NAMES_IT(EXCEPTION_FLT_INEXACT_RESULT);
DUNMARROW_NAMED_AS_THE_SYSTEM_NAMES_IT(EXCEPTION_FLT_INVALID_OPERATION);
DUNMARROW_NAMED_AS_THE_SYSTEM_NAMES_IT(EXCEPTION_FLT_OVERFLOW);
DUNMARROW_NAMED_AS_THE_SYSTEM_NAMES_IT(EXCEPTION_FLT_STACK_CHECK);
DUNMARROW_NAMED_AS_THE_SYSTEM_NAMES_IT(EXCEPTION_FLT_UNDERFLOW);
DUNMARROW_NAMED_AS_THE_SYSTEM_NAMES_IT(EXCEPTION_INT_DIVIDE_BY_ZERO);
DUNMARROW_NAMED_AS_THE_SYSTEM_NAMES_IT(EXCEPTION_INT_OVERFLOW);
DUNMARROW_NAMED_AS_THE_SYSTEM_NAMES_IT(EXCEPTION_PRIV_INSTRUCTION);
DUNMARROW_NAMED_AS_THE_SYSTEM_NAMES_IT(EXCEPTION_STACK_OVERFLOW);
#undef DUNMARROW_NAMED_AS_THE_SYSTEM_NAMES_IT
// The 22 names above and the C++ code: a row added to the table must be
// checked here too.
static_assert(std::size(exception_names) == 22 + 1);
// The C++ code has no system name: it is the compiler's 0xE0000000 | "msc".
static_assert(same_text(exception_name(0xE0000000u | ('m' << 16) | ('s' << 8) | 'c'),
                        "C++ exception"));

// The codes the platform layers deliver, against the system's values.
static_assert(exception_codes::datatype_misalignment == EXCEPTION_DATATYPE_MISALIGNMENT);
static_assert(exception_codes::breakpoint == EXCEPTION_BREAKPOINT);
static_assert(exception_codes::single_step == EXCEPTION_SINGLE_STEP);
static_assert(exception_codes::access_violation == EXCEPTION_ACCESS_VIOLATION);
static_assert(exception_codes::in_page_error == EXCEPTION_IN_PAGE_ERROR);
static_assert(exception_codes::illegal_instruction == EXCEPTION_ILLEGAL_INSTRUCTION);
static_assert(exception_codes::array_bounds_exceeded == EXCEPTION_ARRAY_BOUNDS_EXCEEDED);
static_assert(exception_codes::flt_divide_by_zero == EXCEPTION_FLT_DIVIDE_BY_ZERO);
static_assert(exception_codes::flt_inexact_result == EXCEPTION_FLT_INEXACT_RESULT);
static_assert(exception_codes::flt_invalid_operation == EXCEPTION_FLT_INVALID_OPERATION);
static_assert(exception_codes::flt_overflow == EXCEPTION_FLT_OVERFLOW);
static_assert(exception_codes::flt_underflow == EXCEPTION_FLT_UNDERFLOW);
static_assert(exception_codes::int_divide_by_zero == EXCEPTION_INT_DIVIDE_BY_ZERO);
static_assert(exception_codes::int_overflow == EXCEPTION_INT_OVERFLOW);
static_assert(exception_codes::priv_instruction == EXCEPTION_PRIV_INSTRUCTION);
static_assert(exception_codes::stack_overflow == EXCEPTION_STACK_OVERFLOW);
static_assert(exception_codes::cpp_exception == (0xE0000000u | ('m' << 16) | ('s' << 8) | 'c'));

// The code the GCC runtime raises for a thrown C++ exception: "GCC" with a
// status of success, which its raise expects a top-level filter to continue.
constexpr DWORD gcc_throw_code = 0x20474343;

// Room for the filter itself once the stack has overflowed: the system holds
// this much back from the program for the last handler.
constexpr ULONG stack_reserved_for_the_filter = 64 * 1024;

LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
  if (record->ExceptionCode == gcc_throw_code &&
      (record->ExceptionFlags & EXCEPTION_NONCONTINUABLE) == 0) {
    return EXCEPTION_CONTINUE_EXECUTION;  // on to std::terminate
  }
  crash_filter(record->ExceptionCode, reinterpret_cast<std::uintptr_t>(record->ExceptionAddress));
}

// The runtime calls this for an exception that nothing caught; the address
// is the point in the runtime that gave up on it.
[[noreturn]] void on_terminate() {
  crash_filter(exception_codes::cpp_exception,
               reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)));
}

}  // namespace

bool install_crash_filter_on_this_thread() {
  // The filter is the process's; only the room to run it in after a stack
  // overflow is kept per thread, out of the thread's own stack.
  ULONG guarantee = stack_reserved_for_the_filter;
  SetThreadStackGuarantee(&guarantee);
  return true;
}

void wait_for_the_end_of_the_process() {
  for (;;) Sleep(INFINITE);
}

void install_crash_filter() {
  ULONG guarantee = stack_reserved_for_the_filter;
  SetThreadStackGuarantee(&guarantee);
  // The filter the runtime installed at its start-up is dropped, not kept to
  // be called after ours: nothing is passed on.
  SetUnhandledExceptionFilter(on_unhandled_exception);
  std::set_terminate(on_terminate);
}

void remove_file_while_crashing(const char* path, int fd) {
  // A file open without share-delete cannot be removed: its handle goes
  // first.
  const intptr_t handle = fd >= 0 ? _get_osfhandle(fd) : -1;
  if (handle != -1) CloseHandle(reinterpret_cast<HANDLE>(handle));
  DeleteFileA(path);
}

void write_report_and_end_process(const char* line, std::size_t length) {
  // Straight to the handle: no runtime buffer, lock or line-end translation
  // stands between the line and standard error.
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  while (length > 0 && error != nullptr && error != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    if (!WriteFile(error, line, static_cast<DWORD>(length), &written, nullptr) || written == 0)
      break;
    line += written;
    length -= written;
  }
  // TerminateProcess, not ExitProcess: no exit handler, static destructor or
  // library detach runs, so nothing buffered for standard output is flushed.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status_crashed));
  ExitProcess(static_cast<UINT>(status_crashed));  // only if termination was refused
}
