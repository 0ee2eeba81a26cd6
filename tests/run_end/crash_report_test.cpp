#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "run_end/crash_report.h"

namespace {

// Which code carries which name is checked against the platform's own
// values, not restated here: at compile time in the Windows build
// (crash_report_win32.cpp), and by the faults of the command-line suite
// (crash_report_cli_test.cpp). These tests check the lookup around them.

bool starts_with(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

TEST(ExceptionName, TableHoldsEachCodeOnceUnderAnExceptionName) {
  std::set<std::uint32_t> codes;
  std::set<std::string> names;
  for (const named_exception_code& row : exception_names) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(codes.insert(row.code).second) << "code listed twice";
    EXPECT_TRUE(names.insert(row.name).second) << "name listed twice";
    EXPECT_TRUE(starts_with(row.name, "EXCEPTION_") || std::string(row.name) == "C++ exception");
    EXPECT_STREQ(exception_name(row.code), row.name);
  }
}

TEST(ExceptionName, NamesEveryCodeThePlatformLayersDeliver) {
  // A code the posix layer maps a signal onto but the table lacks would be
  // reported as "Unknown exception".
  const std::uint32_t delivered[] = {
      exception_codes::datatype_misalignment, exception_codes::breakpoint,
      exception_codes::single_step,           exception_codes::access_violation,
      exception_codes::in_page_error,         exception_codes::illegal_instruction,
      exception_codes::array_bounds_exceeded, exception_codes::flt_divide_by_zero,
      exception_codes::flt_inexact_result,    exception_codes::flt_invalid_operation,
      exception_codes::flt_overflow,          exception_codes::flt_underflow,
      exception_codes::int_divide_by_zero,    exception_codes::int_overflow,
      exception_codes::priv_instruction,      exception_codes::stack_overflow,
      exception_codes::cpp_exception,
  };
  for (std::uint32_t code : delivered) {
    EXPECT_STRNE(exception_name(code), "Unknown exception") << std::hex << code;
  }
}

TEST(ExceptionName, LeavesTheNeighboursOfListedCodesUnknown) {
  const std::uint32_t unlisted[] = {
      // Codes next to listed ones: a range lookup or an off-by-one would
      // name them after a neighbour.
      0x80000000,  // just below the first code
      0x80000005,  // just after the breakpoint group
      0xC0000007,  // the hole between 0xC0000006 and 0xC0000008
      0xC000001E,  // just after illegal instruction
      0xC000008B,  // just below the floating-point run
      0xC0000097,  // just after the end of that run
      0xC00000FC,  // either side of stack overflow
      0xC00000FE,
      0xE06D7362,  // either side of the C++ code
      0xE06D7364,
      0x00000005,  // a listed code with its severity bits lost
      0x00000000, 0xFFFFFFFF,
  };
  for (std::uint32_t code : unlisted) {
    const char* name = exception_name(code);
    ASSERT_NE(name, nullptr) << std::hex << code;
    EXPECT_STREQ(name, "Unknown exception") << std::hex << code;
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
      {0xE06D7363, 0x0, "^Unhandled exception 0xE06D7363 at 0x00000000 \\(C\\+\\+ exception\\)\n$"},
      // The last value that fits 32 bits still gets exactly eight digits.
      {0xC00000FD, 0xFFFFFFFF,
       "^Unhandled exception 0xC00000FD at 0xFFFFFFFF \\(EXCEPTION_STACK_OVERFLOW\\)\n$"},
      // An unlisted code keeps its number and says so; code 0 is padded too.
      {0x00000000, 0x10,
       "^Unhandled exception 0x00000000 at 0x00000010 \\(Unknown exception\\)\n$"},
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
