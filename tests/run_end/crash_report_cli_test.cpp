#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>

#include "program_runner.h"
#include "sanitizer_build.h"
#include "sparse_file.h"

namespace fs = std::filesystem;

namespace {

// AddressSanitizer keeps allocation failures and the address space for
// itself (tests/support/sanitizer_build.h); tests that need those are
// skipped under it. (It lets a program's own fault handlers take over, so
// the fault tests run there too.)
const char buffered_text[] = "text buffered before the failure\n";

run_result run_probe(const std::string& mode) {
  temp_folder folder;
  return run_program({crash_probe_under_test(), mode}, folder.path());
}

// The hex digits of a reported address: at least eight, and no padding
// beyond eight, so a wide address is printed whole and nothing more.
void expect_address_digits(const std::string& digits) {
  EXPECT_GE(digits.size(), 8u) << digits;
  if (digits.size() > 8) {
    EXPECT_NE(digits[0], '0') << digits;
  }
}

TEST(CrashReport, ProbeFlushesItsOutputWhenItDoesNotFail) {
  // Without this the absence of the text below would prove nothing.
  run_result r = run_probe("exit");
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, buffered_text);
  EXPECT_EQ(r.err, "");
}

// Codes and names as Windows publishes them (its EXCEPTION_* constants),
// written out here once and apart from the program's own table: the faults
// below are checked against these, so a row mistyped in the program's table
// fails even though the unit tests never restate it.
struct published_name {
  const char* code;
  const char* name;
};
constexpr published_name published_names[] = {
    {"80000003", "EXCEPTION_BREAKPOINT"},          {"C0000005", "EXCEPTION_ACCESS_VIOLATION"},
    {"C000001D", "EXCEPTION_ILLEGAL_INSTRUCTION"}, {"C0000094", "EXCEPTION_INT_DIVIDE_BY_ZERO"},
    {"C00000FD", "EXCEPTION_STACK_OVERFLOW"},
};

std::string published_name_of(const std::string& code) {
  for (const published_name& p : published_names) {
    if (code == p.code) return p.name;
  }
  return "(no published name for " + code + ")";
}

TEST(CrashReport, ProcessorFaultsReportCodeAndFaultingInstruction) {
  struct row {
    const char* mode;
    const char* code;   // the fault's code; its name must be the published one
    bool wine_reports;  // false where Wine ends the process before any filter runs
  };
  const row rows[] = {
      // A read through an invalid pointer: the address must be the
      // instruction's, not the pointer's.
      {"bad-read", "C0000005", true},
      // Integer division by zero arrives as SIGFPE with FPE_INTDIV.
      {"divide", "C0000094", true},
      // An undecodable instruction arrives as SIGILL with ILL_ILLOPN, which
      // must not be taken for a privileged one.
      {"illegal-instruction", "C000001D", true},
      // A breakpoint with no debugger arrives as SIGTRAP, and must not be
      // taken for a single step.
      {"breakpoint", "80000003", true},
      // Runaway recursion: only reportable from the alternate stack, and
      // told apart from an ordinary bad access. Wine keeps no stack back for
      // raising the exception on the main thread and ends the process itself.
      {"stack-overflow", "C00000FD", false},
      // The same on a worker thread: the filter is the process's, but each
      // worker needs room of its own to report a stack overflow from. Wine
      // ends the process itself there too.
      {"worker-bad-read", "C0000005", true},
      {"worker-stack-overflow", "C00000FD", false},
      // Two workers failing at once: one line, from whichever came first.
      {"two-workers-bad-read", "C0000005", true},
  };
  const bool under_wine = testing_windows_program() && !program_launcher().empty();
  const std::regex expected_err(
      "probe: (\\w+) at 0x([0-9a-f]+)\n"
      "Unhandled exception 0x([0-9A-F]+) at 0x([0-9A-F]+) \\(([^)]*)\\)\n");
  for (const row& r : rows) {
    SCOPED_TRACE(r.mode);
    if (under_wine && !r.wine_reports) continue;
    run_result result = run_probe(r.mode);
    EXPECT_EQ(result.exit_status, 254) << "signal " << result.signal;
    EXPECT_EQ(result.out, "");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(result.err, m, expected_err)) << result.err;
    EXPECT_EQ(m[3].str(), r.code);
    EXPECT_EQ(m[5].str(), published_name_of(m[3].str()));
    expect_address_digits(m[4].str());
    std::uint64_t function = std::stoull(m[2].str(), nullptr, 16);
    std::uint64_t reported = std::stoull(m[4].str(), nullptr, 16);
    EXPECT_GE(reported, function) << result.err;
    EXPECT_LT(reported, function + 4096) << result.err;
  }
}

// Standard error must hold exactly the one report line of a C++ exception.
void expect_cpp_exception_report(const run_result& r) {
  EXPECT_EQ(r.exit_status, 254) << "signal " << r.signal;
  EXPECT_EQ(r.out, "");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(
      r.err, m,
      std::regex("Unhandled exception 0xE06D7363 at 0x([0-9A-F]+) \\(C\\+\\+ exception\\)\n")))
      << r.err;
  expect_address_digits(m[1].str());
}

TEST(CrashReport, UncaughtExceptionReportsCppException) {
  expect_cpp_exception_report(run_probe("throw"));
}

TEST(CrashReport, FailedAllocationReportsCppException) {
  if (address_sanitizer) {
    GTEST_SKIP() << "AddressSanitizer ends a failed allocation with its own report";
  }
  expect_cpp_exception_report(run_probe("allocate"));
}

TEST(CrashReport, ProgramReportsAnEntryBufferItCannotAllocate) {
  if (address_sanitizer) {
    GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit a lowered address space";
  }
  if (!program_launcher().empty()) {
    GTEST_SKIP() << "the address space cannot be lowered for a program started by a launcher";
  }
  // An archive whose one entry really holds 3.75 GiB (a sparse file, so no
  // disk is spent): the loop sizes the buffer by what the file holds, and
  // under a 1 GiB address space that allocation fails. Its data begin with
  // "PHYR", so that they are read into memory, not copied into the file.
  const std::uint32_t stored_length = 0xF0000000;
  bytes name = name_record("big.bin");
  const std::size_t name_size = name.size();
  for (char c : std::string("PHYR")) name.push_back(static_cast<std::uint8_t>(c));
  entry_record record;
  record.name_offset = tail_offset(1);
  record.data_offset = tail_offset(1) + name_size;
  record.stored_length = stored_length;

  temp_folder work;
  fs::path archive = work.path() / "big.dat";
  fs::path out = work.path() / "out";
  fs::create_directory(out);
  ASSERT_NO_FATAL_FAILURE(write_sparse_file(archive, encode_archive(1, {record}, name), {}, 0,
                                            record.data_offset + stored_length));

  run_result r = run_program({program_under_test(), archive.string()}, out, 1ull << 30);
  expect_cpp_exception_report(r);
  EXPECT_TRUE(r.files.empty());
}

}  // namespace
