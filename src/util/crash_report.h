#pragma once
// The last resort for whatever the program does not handle itself: a
// processor fault or an uncaught C++ exception (a failed allocation among
// them) is reported in one line on standard error,
// "Unhandled exception 0x%08X at 0x%08X (%s)\n", and the process ends at once
// with status -2. Codes and names are those of Windows structured exceptions
// on every platform; each platform file maps its own events onto them.

#include <cstddef>
#include <cstdint>

// The codes the platform layers deliver to crash_filter.
namespace exception_code {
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
}  // namespace exception_code

// The symbolic name of an exception code, "Unknown exception" for a code the
// table does not list; a constant text, never null.
const char* exception_name(std::uint32_t code);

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

// Makes crash_filter the handler of every fault and of uncaught C++
// exceptions for the rest of the run. Called once, first thing at start-up.
void install_crash_filter();
