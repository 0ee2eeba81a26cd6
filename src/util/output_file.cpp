#include "util/output_file.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "util/file_io.h"
#include "util/printable_name.h"
#include "util/run_report.h"

namespace {

// Every file the door leaves alone is skipped in one wording: the name,
// then why.
void warn_skipped(output_role role, const std::string& name, const char* reason) {
  const std::string shown = printable_name(name.c_str());
  warn("Skipping %s%s: %s\n", role == output_role::texture_file ? "texture of " : "",
       shown.c_str(), reason);
}

}  // namespace

int report_open_failure(const std::string& path, int error) {
  return report_run_end("Could not open %s (%s)\n", printable_name(path.c_str()).c_str(),
                        std::strerror(error));
}

int report_write_failure(const std::string& path, int error) {
  return report_run_end("Could not write %s (%s)\n", printable_name(path.c_str()).c_str(),
                        std::strerror(error));
}

int open_output(const std::string& path, const kept_files& keep, output_role role,
                const std::string& name, const existing_file_hook& settle, int* fd) {
  *fd = -1;
  const char* opened_name = path.c_str();  // a stored name ends at its first NUL byte
  output_open_result open = open_output_file(opened_name, keep, settle);
  bool settled = settle.proceed == nullptr;
  if (open.outcome == output_open_outcome::failed && !settled &&
      (errno == EMFILE || errno == ENFILE)) {
    // The files in flight hold descriptors the one-thread run would have
    // closed by now: once they are written and closed, the open is tried
    // again, and only a failure with nothing in flight ends the run.
    settled = true;
    if (!settle.proceed(settle.context)) return status_failed;
    open = open_output_file(opened_name, keep, settle);
  }
  if (open.outcome == output_open_outcome::opened) {
    *fd = open.fd;
    return status_ok;
  }
  if (open.outcome == output_open_outcome::stopped) return status_failed;
  // A line is printed only once every earlier write is known to have
  // succeeded; a failed one is the run's end instead.
  const int error = errno;
  if (!settled && !settle.proceed(settle.context)) return status_failed;
  // Writing would cut the archive while it is read, or put the entry's
  // bytes into the run's own messages and those into the entry, so the
  // file is left out, as a refused path is.
  if (open.outcome == output_open_outcome::is_archive) {
    warn_skipped(role, name, "it is the archive being unpacked");
    return status_ok;
  }
  if (open.outcome == output_open_outcome::is_run_output) {
    warn_skipped(role, name, "it is where this run's output goes");
    return status_ok;
  }
  return report_open_failure(path, error);
}

bool write_parts(int fd, std::span<const file_part> parts, std::uint64_t skip,
                 std::uint64_t* written, const char** unread_source, bool* source_ended) {
  *written = skip;
  *unread_source = nullptr;
  *source_ended = false;
  for (const file_part& part : parts) {
    const std::uint64_t size = part_size(part);
    if (skip >= size) {
      skip -= size;
      continue;
    }
    if (part.range.fd >= 0) {
      std::uint64_t done = 0;
      bool read_failed = false;
      const std::uint64_t wanted = part.range.count - skip;
      const bool whole = copy_range(fd, part.range.fd, part.range.offset + skip, wanted, &done,
                                    &read_failed);
      skip = 0;
      *written += done;
      if (!whole) {
        if (read_failed) *unread_source = part.range.name;
        return false;
      }
      if (done < wanted) {
        // Whatever followed the range would no longer lie where it belongs.
        *source_ended = true;
        return true;
      }
      continue;
    }
    const byte_span rest = part.bytes.subspan(static_cast<std::size_t>(skip));
    skip = 0;
    std::size_t done = 0;
    const bool whole = write_all(fd, rest.data(), rest.size(), &done);
    *written += done;
    if (!whole) return false;
  }
  return true;
}

void warn_source_ended(const std::string& path) {
  warn("%s: the archive ends inside this entry\n", printable_name(path.c_str()).c_str());
}

int report_parts_failure(const std::string& path, const char* unread_source, int error) {
  if (unread_source != nullptr) {
    return report_run_end("Could not read %s (%s)\n", printable_name(unread_source).c_str(),
                          std::strerror(error));
  }
  return report_write_failure(path, error);
}

int put_output_file(const std::string& path, std::span<const file_part> parts,
                    const kept_files& keep, output_role role, const std::string& name) {
  int fd = -1;
  const int opened = open_output(path, keep, role, name, {}, &fd);
  if (fd < 0) return opened;
  return finish_output(fd, path, parts);
}

int finish_output(int fd, const std::string& path, std::span<const file_part> parts) {
  std::uint64_t written = 0;
  const char* unread = nullptr;
  bool ended = false;
  if (!write_parts(fd, parts, 0, &written, &unread, &ended)) {
    const int error = errno;
    close_file(fd);
    return report_parts_failure(path, unread, error);
  }
  if (!close_file(fd)) return report_write_failure(path, errno);
  if (ended) warn_source_ended(path);
  return status_ok;
}

int put_output_file(const std::string& path, std::span<const byte_span> parts,
                    const kept_files& keep, output_role role, const std::string& name) {
  const std::vector<file_part> whole = parts_of(parts);
  return put_output_file(path, std::span<const file_part>(whole), keep, role, name);
}
