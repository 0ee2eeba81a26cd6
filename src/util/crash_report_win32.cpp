#include "util/crash_report.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// <excpt.h> makes exception_code a macro for the intrinsic of __except
// blocks; here it is the namespace of codes from crash_report.h.
#undef exception_code

#include <exception>

// Windows raises a structured exception for every processor fault; the one
// filter of the process sees each one that no handler took, with the code
// and the faulting address in its exception record.
//
// An uncaught C++ exception does not arrive as 0xE06D7363 with this
// toolchain: its runtime raises a code of its own for every throw and, when
// no frame takes it and the filter lets it continue, calls std::terminate,
// which is where it is reported.

namespace {

// The code the GCC runtime raises for a thrown C++ exception: "GCC" with a
// status of success, which its raise expects a top-level filter to continue.
constexpr DWORD gcc_throw_code = 0x20474343;

// Room for the filter itself once the stack has overflowed: the system keeps
// this much back from the program for the last handler.
constexpr ULONG stack_kept_for_the_filter = 64 * 1024;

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
  crash_filter(exception_code::cpp_exception,
               reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)));
}

}  // namespace

void install_crash_filter() {
  ULONG guarantee = stack_kept_for_the_filter;
  SetThreadStackGuarantee(&guarantee);
  // The filter the runtime installed at its start-up is dropped, not kept to
  // be called after ours: nothing is passed on.
  SetUnhandledExceptionFilter(on_unhandled_exception);
  std::set_terminate(on_terminate);
}

void write_report_and_end_process(const char* line, std::size_t length) {
  // Straight to the handle: no runtime buffer, lock or line-end translation
  // stands between the line and standard error.
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  while (length > 0 && error != nullptr && error != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    if (!WriteFile(error, line, static_cast<DWORD>(length), &written, nullptr) || written == 0) break;
    line += written;
    length -= written;
  }
  // TerminateProcess, not ExitProcess: no exit handler, static destructor or
  // library detach runs, so nothing buffered for standard output is flushed.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(-2));
  ExitProcess(static_cast<UINT>(-2));  // only if termination was refused
}
