/*
 * Words the failure of open_walked_file; the reason comes from errno, so it is called before
 * anything else can change what the failed open left there.
 */
#include "pack/walked_file.h"

#include <cerrno>
#include <cstring>

#include "names/printable_name.h"
#include "run_end/run_report.h"

std::string walked_file_failure(const std::string& path, bool replaced) {
  if (replaced) {
    return format_line("Refusing %s: it was replaced after it was found\n",
                       printable_name(path.c_str()).c_str());
  }
  return format_line("Could not open %s (%s)\n", printable_name(path.c_str()).c_str(),
                     std::strerror(errno));
}
