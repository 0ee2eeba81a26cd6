/*
 * Reads a stretch of an entry's file and turns trouble into a finished line, which is returned
 * rather than printed, so the caller decides when the run ends.
 */
#include "pack/entry_reading.h"

#include <cerrno>
#include <cstring>

#include "files/file_io.h"
#include "names/printable_name.h"
#include "run_end/run_report.h"

std::string out_of_memory_line(const std::string& name) {
  return format_line("Could not pack %s (out of memory)\n", printable_name(name.c_str()).c_str());
}

std::string read_entry_part(int fd, const std::string& path, std::uint64_t offset,
                            std::uint8_t* dest, std::size_t length, bool final) {
  const std::int64_t got = read_at(fd, offset, dest, length);
  if (got < 0)
    return format_line("Could not read %s (%s)\n", printable_name(path.c_str()).c_str(),
                       std::strerror(errno));
  // A count below length means that the file ended before the stretch did.
  bool changed = static_cast<std::uint64_t>(got) != length;
  if (!changed && final) {
    // Growth shows only past the end: with offset 100 and length 50, a byte found at 150 means the
    // file is longer than expected.
    std::uint8_t beyond = 0;
    const std::int64_t more = read_at(fd, offset + length, &beyond, 1);
    if (more < 0)
      return format_line("Could not read %s (%s)\n", printable_name(path.c_str()).c_str(),
                         std::strerror(errno));
    changed = more > 0;
  }
  if (changed)
    return format_line("%s: the file changed size while it was read\n",
                       printable_name(path.c_str()).c_str());
  return {};
}
