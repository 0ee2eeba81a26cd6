#include "files/output_file.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "files/file_io.h"
#include "names/printable_name.h"
#include "run_end/run_report.h"

namespace {

// Every file the door leaves alone is skipped in one wording: the name,
// then why.
void warn_skipped(output_role role, const std::string& named_as, const char* reason) {
  const std::string shown = printable_name(named_as.c_str());
  warn("Skipping %s%s: %s\n", role == output_role::made_from_named_file ? "texture of " : "",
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

output_opening open_output(const std::string& path, const kept_files& keep, at_existing existing) {
  // A stored name ends at its first NUL byte.
  const output_open_result open = open_output_file(path.c_str(), keep, existing);
  return {open.outcome, open.fd, open.outcome == output_open_outcome::failed ? errno : 0,
          open.kept_why};
}

bool wants_descriptors_back(const output_opening& opening) {
  return opening.outcome == output_open_outcome::failed &&
         (opening.error == EMFILE || opening.error == ENFILE);
}

int report_unopened(const output_opening& opening, const std::string& path, output_role role,
                    const std::string& named_as) {
  if (opening.outcome == output_open_outcome::kept) {
    warn_skipped(role, named_as, opening.kept_why);
    return status_ok;
  }
  return report_open_failure(path, opening.error);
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
      const bool whole =
          copy_range(fd, part.range.fd, part.range.offset + skip, wanted, &done, &read_failed);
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
                    const kept_files& keep, output_role role, const std::string& named_as) {
  const output_opening opening = open_output(path, keep, at_existing::change);
  if (opening.outcome != output_open_outcome::opened) {
    return report_unopened(opening, path, role, named_as);
  }
  return finish_output(opening.fd, path, parts);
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
                    const kept_files& keep, output_role role, const std::string& named_as) {
  const std::vector<file_part> whole = parts_of(parts);
  return put_output_file(path, std::span<const file_part>(whole), keep, role, named_as);
}
