/*
 * Words command-line mistakes for report_run_end and returns its result. Caller text is passed as
 * arguments, not as the format, so a percent sign in it prints literally.
 */
#include "archive/command_line_mistakes.h"

#include "names/printable_name.h"
#include "run_end/run_report.h"

int report_unknown_option(const char* program, std::string_view option) {
  return report_run_end("%s: unknown option %s\nTry '%s --help' for more information.\n", program,
                        printable_name(option).c_str(), program);
}

int report_usage_mistake(const char* program, const char* usage_line) {
  return report_run_end("%s\nTry '%s --help' for more information.\n", usage_line, program);
}
