#include <gtest/gtest.h>

#include <cstdint>

#include "util/crash_report.h"

namespace {

TEST(ExceptionName, NamesEveryListedCodeAndNothingElse) {
  struct row {
    std::uint32_t code;
    const char* name;
  };
  const row rows[] = {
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
      // Codes next to listed ones: a range lookup or an off-by-one would
      // name them after a neighbour.
      {0x80000000, "Unknown exception"},  // just below the first code
      {0x80000005, "Unknown exception"},  // just after the breakpoint group
      {0xC0000007, "Unknown exception"},  // the hole between 0xC0000006 and 0xC0000008
      {0xC000001E, "Unknown exception"},  // just after illegal instruction
      {0xC000008B, "Unknown exception"},  // just below the floating-point run
      {0xC0000097, "Unknown exception"},  // just after the end of that run
      {0xC00000FC, "Unknown exception"},  // either side of stack overflow
      {0xC00000FE, "Unknown exception"},
      {0xE06D7362, "Unknown exception"},  // either side of the C++ code
      {0xE06D7364, "Unknown exception"},
      {0x00000005, "Unknown exception"},  // a listed code with its severity bits lost
      {0x00000000, "Unknown exception"},
      {0xFFFFFFFF, "Unknown exception"},
  };
  for (const row& r : rows) {
    const char* name = exception_name(r.code);
    ASSERT_NE(name, nullptr) << std::hex << r.code;
    EXPECT_STREQ(name, r.name) << std::hex << r.code;
  }
}

TEST(CrashFilter, PrintsOneLineAndEndsWithStatusMinusTwo) {
  struct row {
    std::uint32_t code;
    std::uintptr_t address;
    const char* line;  // as a regular expression matching all of standard error
  };
  const row rows[] = {
      // Short values are padded to eight digits, letters upper-case.
      {0xC0000005, 0x1234abcd,
       "^Unhandled exception 0xC0000005 at 0x1234ABCD \\(EXCEPTION_ACCESS_VIOLATION\\)\n$"},
      {0xE06D7363, 0x0,
       "^Unhandled exception 0xE06D7363 at 0x00000000 \\(C\\+\\+ exception\\)\n$"},
      // The last value that fits 32 bits still gets exactly eight digits.
      {0xC00000FD, 0xFFFFFFFF,
       "^Unhandled exception 0xC00000FD at 0xFFFFFFFF \\(EXCEPTION_STACK_OVERFLOW\\)\n$"},
      // An unlisted code keeps its number and says so; code 0 is padded too.
      {0x00000000, 0x10, "^Unhandled exception 0x00000000 at 0x00000010 \\(Unknown exception\\)\n$"},
  };
  for (const row& r : rows) {
    EXPECT_EXIT(crash_filter(r.code, r.address), testing::ExitedWithCode(254), r.line);
  }
}

TEST(CrashFilter, PrintsWideAddressesWhole) {
  if (sizeof(std::uintptr_t) < 8) GTEST_SKIP() << "addresses are 32 bits wide here";
  const std::uint64_t nine_digits = 0x1'0000'0000;
  const std::uint64_t sixteen_digits = 0xFEDC'BA98'7654'3210;
  EXPECT_EXIT(crash_filter(0xC0000005, static_cast<std::uintptr_t>(nine_digits)),
              testing::ExitedWithCode(254),
              "^Unhandled exception 0xC0000005 at 0x100000000 \\(EXCEPTION_ACCESS_VIOLATION\\)\n$");
  EXPECT_EXIT(crash_filter(0xC0000005, static_cast<std::uintptr_t>(sixteen_digits)),
              testing::ExitedWithCode(254),
              "^Unhandled exception 0xC0000005 at 0xFEDCBA9876543210 "
              "\\(EXCEPTION_ACCESS_VIOLATION\\)\n$");
}

}  // namespace
