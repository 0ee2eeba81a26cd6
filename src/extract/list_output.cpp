/*
 * Turns each file of a run into one line, or into its folders, on buffered standard output.
 * list_file hands over to list_path unless the long form applies, and both build a complete line
 * before write_line sends it. A false result means the run is over and its message, if one is due,
 * has been given. finish_list has to come last, since a write may fail only when the buffer is
 * flushed.
 */
#include "extract/list_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "files/output_file.h"
#include "names/printable_name.h"
#include "platform/folder_names.h"
#include "run_end/run_report.h"

namespace {

// A reader that has gone (`| head`) has what it wanted: the list ends
// without a word, as any lister's does. Any other failure is the list's
// own and is told.
bool list_write_failed(int error) {
  // The result is false for EPIPE too, so a silent end still stops the caller.
  if (error != EPIPE) report_run_end("Could not write the list (%s)\n", std::strerror(error));
  return false;
}

bool write_line(const std::string& line) {
  // Cleared first so that an old errno is not blamed for this write; if the failure sets none, EIO
  // stands in.
  errno = 0;
  if (std::fwrite(line.data(), 1, line.size(), stdout) == line.size() && !std::ferror(stdout)) {
    return true;
  }
  return list_write_failed(errno != 0 ? errno : EIO);
}

bool print_one(const list_output& list, std::string_view path) {
  std::string line = list.options.null_ended ? std::string(path) : printable_name(path);
  line += list.options.null_ended ? '\0' : '\n';
  return write_line(line);
}

const char* holding_word(const file_to_write& file) {
  // The role is tested before the holding, so a converted texture reads "copy" however its entry
  // is held.
  if (file.role == output_role::made_from_named_file) return "copy";
  switch (file.detail.holding) {
    case entry_holding::zlib:
      return "zlib";
    case entry_holding::gzip:
      return "gzip";
    default:
      return "stored";
  }
}

std::string texture_words(const listed_detail& detail) {
  if (!detail.texture) return {};
  const char* kind = detail.kind == texture_kind::dxt1   ? "DXT1"
                     : detail.kind == texture_kind::dxt5 ? "DXT5"
                                                         : "ARGB8";
  return format_line("%s %ux%u%s", kind, detail.width, detail.height,
                     detail.swizzled ? " swizzled" : "");
}

bool print_long(const list_output& list, const file_to_write& file, std::string_view path) {
  std::uint64_t size = 0;
  // What the unpack writes is the sum of the parts, apart from stored_length: parts of 128 and
  // 32768 bytes list as 32896.
  for (const file_part& part : file.parts) size += part_size(part);
  const bool copy = file.role == output_role::made_from_named_file;
  const std::string stored = copy ? std::string() : std::to_string(file.detail.stored_length);
  const std::string texture = texture_words(file.detail);
  std::string line;
  if (list.options.null_ended) {
    // The closing NUL is added as a char and so counts in the line's size; a "\0" literal would
    // add nothing.
    line = std::to_string(size) + '\t' + holding_word(file) + '\t' + stored + '\t' + texture +
           '\t' + (copy ? file.entry_name.c_str() : "") + '\t' + std::string(path) + '\0';
  } else {
    // The widths are minimums: a longer value pushes the later columns right and is not cut.
    line = format_line("%12llu %-6s %12s %-22s ", static_cast<unsigned long long>(size),
                       holding_word(file), copy ? "-" : stored.c_str(),
                       texture.empty() ? "-" : texture.c_str()) +
           printable_name(path);
    if (copy) line += " from " + printable_name(file.entry_name.c_str());
    line += '\n';
  }
  return write_line(line);
}

}  // namespace

bool list_file(list_output& list, const file_to_write& file) {
  if (!list.options.long_form || list.options.folders_only) return list_path(list, file.path);
  const std::string_view path(file.path.c_str());
  // The long form bypasses list_path, so it makes the same check itself before anything is
  // printed.
  if (const int error = never_a_file_error(path); error != 0) {
    report_open_failure(file.path, error);
    return false;
  }
  return print_long(list, file, path);
}

bool list_path(list_output& list, const std::string& path_with_nul) {
  const std::string_view path(path_with_nul.c_str());  // what would be opened
  if (const int error = never_a_file_error(path); error != 0) {
    report_open_failure(path_with_nul, error);
    return false;
  }
  if (!list.options.folders_only) return print_one(list, path);
  std::string folder;
  std::size_t start = 0;
  // Only a separator completes a component, so the file's own name is never added. With "/"
  // separating, "a//./b/c.txt" gives "a", skips the empty and "." components, then gives "a/b".
  for (std::size_t at = 0; at < path.size(); ++at) {
    if (!separates_folders(path[at])) continue;
    const std::string_view component = path.substr(start, at - start);
    start = at + 1;
    if (component.empty() || component == ".") continue;
    if (!folder.empty()) folder += folder_separator();
    folder += component;
    // insert reports true only for a folder new to this run, so a repeated one is passed over
    // without a write.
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
