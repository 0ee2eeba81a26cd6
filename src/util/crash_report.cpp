#include "util/crash_report.h"

#include <cstddef>

namespace {

struct named_code {
  std::uint32_t code;
  const char* name;
};

constexpr named_code exception_names[] = {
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

}  // namespace

const char* exception_name(std::uint32_t code) {
  for (const named_code& entry : exception_names) {
    if (entry.code == code) return entry.name;
  }
  return "Unknown exception";
}

void crash_filter(std::uint32_t code, std::uintptr_t address) {
  line_builder line;
  line.text("Unhandled exception 0x");
  line.hex(code);
  line.text(" at 0x");
  line.hex(address);
  line.text(" (");
  line.text(exception_name(code));
  line.text(")\n");

  write_report_and_end_process(line.data(), line.size());
}
