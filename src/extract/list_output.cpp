#include "extract/list_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "util/folder_names.h"
#include "util/output_file.h"
#include "util/printable_name.h"
#include "util/run_report.h"

namespace {

// A reader that has gone (`| head`) has what it wanted: the list ends
// without a word, as any lister's does. Any other failure is the list's
// own and is told.
bool list_write_failed(int error) {
  if (error != EPIPE) report_run_end("Could not write the list (%s)\n", std::strerror(error));
  return false;
}

bool print_one(const list_output& list, std::string_view path) {
  std::string line = list.options.null_ended ? std::string(path) : printable_name(path);
  line += list.options.null_ended ? '\0' : '\n';
  errno = 0;
  if (std::fwrite(line.data(), 1, line.size(), stdout) == line.size() && !std::ferror(stdout)) {
    return true;
  }
  return list_write_failed(errno != 0 ? errno : EIO);
}

}  // namespace

bool list_path(list_output& list, const std::string& path_with_nul) {
  const std::string_view path(path_with_nul.c_str());  // what would be opened
  if (const int error = never_a_file_error(path); error != 0) {
    report_open_failure(path_with_nul, error);
    return false;
  }
  if (!list.options.folders_only) return print_one(list, path);
  std::string folder;
  std::size_t start = 0;
  for (std::size_t at = 0; at < path.size(); ++at) {
    if (!separates_folders(path[at])) continue;
    const std::string_view component = path.substr(start, at - start);
    start = at + 1;
    if (component.empty() || component == ".") continue;
    if (!folder.empty()) folder += folder_separator();
    folder += component;
    if (list.folders_printed.insert(folder).second && !print_one(list, folder)) return false;
  }
  return true;
}

int finish_list() {
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status_ok;
  list_write_failed(errno != 0 ? errno : EIO);
  return status_failed;
}
