/*
 * Names the temporary files an output is written under, recognises such names and creates the
 * first free one. The spelling made by staged_output_path and the test in is_staged_output_name
 * must change together.
 */
#include "pack/staged_output.h"

#include <cerrno>

#include "files/file_io.h"

std::string staged_output_path(const std::string& output, int number) {
  std::string path = output + ".partial";
  // Two appends: GCC 12 at -O3 takes "." + std::to_string(number) for a
  // copy onto itself and warns (-Wrestrict), falsely.
  if (number > 0) {
    path += '.';
    path += std::to_string(number);
  }
  return path;
}

static_assert(staged_output_names == 100,
              "is_staged_output_name takes numbers of one or two digits");

bool is_staged_output_name(std::string_view file_name, std::string_view output_file_name) {
  if (output_file_name.empty() || !file_name.starts_with(output_file_name)) return false;
  std::string_view rest = file_name.substr(output_file_name.size());
  constexpr std::string_view partial = ".partial";
  if (!rest.starts_with(partial)) return false;
  rest.remove_prefix(partial.size());
  if (rest.empty()) return true;
  // For the output "a", "a.partial.7" passes, while "a.partial.0", "a.partial.07" and
  // "a.partial.100" fail, as no number is spelled so.
  if (rest.size() < 2 || rest.size() > 3 || rest[0] != '.' || rest[1] == '0') return false;
  for (const char c : rest.substr(1)) {
    if (c < '0' || c > '9') return false;
  }
  return true;  // ".1" to ".99": staged_output_names is 100
}

bool create_under_free_name(const std::string& output, staged_output* staged) {
  for (int number = 0; number < staged_output_names; ++number) {
    const std::string path = staged_output_path(output, number);
    const int fd = create_new_file(path.c_str());
    if (fd >= 0) {
      staged->path = path;
      staged->fd = fd;
      return true;
    }
    // Only a taken name leads to the next number; after another error path and errno tell the
    // caller what failed, and fd stays untouched.
    if (errno != EEXIST) {
      staged->path = path;
      return false;
    }
  }
  staged->path = output + ".partial";
  errno = EEXIST;
  return false;
}
