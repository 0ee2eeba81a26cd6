#pragma once
// src/run_end: how a run ends: its status and last line, and the report of a crash.

// The last resort for whatever the program does not handle itself: a
// processor fault or an uncaught C++ exception (a failed allocation among
// them) is reported in one line on standard error, and the process ends at
// once with status -2; the line and what its names mean are in the README's
// "When the program itself fails". Codes and names are those of Windows
// structured exceptions on every platform; each platform file maps its own
// events onto them.

#include <cstddef>
#include <cstdint>

// The codes the platform layers deliver to crash_filter.
namespace exception_codes {
constexpr std::uint32_t datatype_misalignment = 0x80000002;
constexpr std::uint32_t breakpoint = 0x80000003;
constexpr std::uint32_t single_step = 0x80000004;
constexpr std::uint32_t access_violation = 0xC0000005;
constexpr std::uint32_t in_page_error = 0xC0000006;
constexpr std::uint32_t illegal_instruction = 0xC000001D;
constexpr std::uint32_t array_bounds_exceeded = 0xC000008C;
constexpr std::uint32_t flt_divide_by_zero = 0xC000008E;
constexpr std::uint32_t flt_inexact_result = 0xC000008F;
constexpr std::uint32_t flt_invalid_operation = 0xC0000090;
constexpr std::uint32_t flt_overflow = 0xC0000091;
constexpr std::uint32_t flt_underflow = 0xC0000093;
constexpr std::uint32_t int_divide_by_zero = 0xC0000094;
constexpr std::uint32_t int_overflow = 0xC0000095;
constexpr std::uint32_t priv_instruction = 0xC0000096;
constexpr std::uint32_t stack_overflow = 0xC00000FD;
constexpr std::uint32_t cpp_exception = 0xE06D7363;
}  // namespace exception_codes

// A code and its symbolic name.
struct named_exception_code {
  std::uint32_t code;
  const char* name;
};

// Every code exception_name names. In the header so that the Windows build
// can hold each row against the system's own EXCEPTION_* values at compile
// time (crash_report_win32.cpp).
inline constexpr named_exception_code exception_names[] = {
    {0x80000001, "EXCEPTION_GUARD_PAGE"},
    {0x80000002, "EXCEPTION_DATATYPE_MISALIGNMENT"},
    {0x80000003, "EXCEPTION_BREAKPOINT"},
    {0x80000004, "EXCEPTION_SINGLE_STEP"},
    {0xC0000005, "EXCEPTION_ACCESS_VIOLATION"},
    {0xC0000006, "EXCEPTION_IN_PAGE_ERROR"},
    {0xC0000008, "EXCEPTION_INVALID_HANDLE"},
    {0xC000001D, "EXCEPTION_ILLEGAL_INSTRUCTION"},
    {0xC0000025, "EXCEPTION_NONCONTINUABLE_EXCEPTION"},
    {0xC0000026, "EXCEPTION_INVALID_DISPOSITION"},
    {0xC000008C, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
    {0xC000008D, "EXCEPTION_FLT_DENORMAL_OPERAND"},
    {0xC000008E, "EXCEPTION_FLT_DIVIDE_BY_ZERO"},
    {0xC000008F, "EXCEPTION_FLT_INEXACT_RESULT"},
    {0xC0000090, "EXCEPTION_FLT_INVALID_OPERATION"},
    {0xC0000091, "EXCEPTION_FLT_OVERFLOW"},
    {0xC0000092, "EXCEPTION_FLT_STACK_CHECK"},
    {0xC0000093, "EXCEPTION_FLT_UNDERFLOW"},
    {0xC0000094, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
    {0xC0000095, "EXCEPTION_INT_OVERFLOW"},
    {0xC0000096, "EXCEPTION_PRIV_INSTRUCTION"},
    {0xC00000FD, "EXCEPTION_STACK_OVERFLOW"},
    {0xE06D7363, "C++ exception"},
};

// The symbolic name of an exception code, "Unknown exception" for a code the
// table does not list; a constant text, never null.
constexpr const char* exception_name(std::uint32_t code) {
  for (const named_exception_code& entry : exception_names) {
    if (entry.code == code) return entry.name;
  }
  return "Unknown exception";
}

// Prints the report line for code and address on standard error and ends the
// process with status -2 without running exit handlers or flushing any
// stream. Uses async-signal-safe calls only, so a signal handler may call it.
// An address that fits 32 bits is printed as eight hex digits, a wider one
// with all its digits.
[[noreturn]] void crash_filter(std::uint32_t code, std::uintptr_t address);

// The platform half of crash_filter: writes the length bytes of the line to
// standard error with the plainest call the platform has, bypassing every
// stream buffer, then ends the process at once with status -2, running no
// exit handlers and flushing no stream. Safe inside a signal handler.
[[noreturn]] void write_report_and_end_process(const char* line, std::size_t length);

// The platform half for a second thread that fails while the first one
// reports: blocks the calling thread for good. Safe inside a signal handler.
[[noreturn]] void wait_for_the_end_of_the_process();

// A file the crash report removes before it reports, so that a run it ends
// leaves no half-written file of its own behind (a staged file renamed
// into place at the end, say): one at a time, its path copied into a fixed buffer (a longer
// path is not taken) and its descriptor, which Windows closes first. Until
// stop_removing_on_crash. Not for a file that was there before the run.
void remove_on_crash(const char* path, int fd);
void stop_removing_on_crash();

// The platform half: removes the file, safe inside a signal handler.
void remove_file_while_crashing(const char* path, int fd);

// Makes crash_filter the handler of every fault and of uncaught C++
// exceptions for the rest of the run. Called once, first thing at start-up.
void install_crash_filter();

// Lets crash_filter report a fault on the calling thread too, a stack
// overflow included (it gives the thread room of its own to report from).
// Every thread the program starts calls it first; the room is released when
// the thread ends. False, with nothing changed, when there is no memory for
// the room: the thread had better not run.
bool install_crash_filter_on_this_thread();
