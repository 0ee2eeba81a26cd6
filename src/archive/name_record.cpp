#include "archive/name_record.h"

#include "files/file_io.h"
#include "names/byte_order.h"

name_read read_name_record(const archive_file& archive, const archive_entry& entry,
                           std::string* name, std::uint32_t* length) {
  name->clear();
  *length = 0;
  std::uint8_t length_bytes[name_length_size] = {};
  const std::int64_t length_got =
      read_at(archive.fd, entry.name_offset, length_bytes, sizeof length_bytes);
  if (length_got < 0) return name_read::failed;
  if (length_got < static_cast<std::int64_t>(sizeof length_bytes)) return name_read::cut_short;
  *length = load_le32(length_bytes);
  if (*length > max_name_length) return name_read::too_long;
  if (*length == 0) return name_read::whole;
  // A name offset at the very end of the offsets has no room for bytes
  // after its length word: the file can hold none of them.
  if (entry.name_offset > UINT64_MAX - name_length_size) return name_read::cut_short;
  name->resize(*length);
  const std::int64_t got =
      read_at(archive.fd, entry.name_offset + name_length_size, name->data(), *length);
  if (got < 0) {
    name->clear();
    return name_read::failed;
  }
  name->resize(static_cast<std::size_t>(got));
  return got < static_cast<std::int64_t>(*length) ? name_read::cut_short : name_read::whole;
}
