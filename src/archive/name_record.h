#pragma once
// An entry's name record: a little-endian length word at the record's name
// offset, then that many bytes of name.

#include <cstdint>
#include <string>

#include "archive/archive_file.h"
#include "archive/archive_format.h"

enum class name_read {
  whole,      // *name holds all the bytes the length word gives
  cut_short,  // the file ends first: *name holds the bytes it has (none
              // when it ends inside the length word)
  too_long,   // the length word gives more than max_name_length; nothing read
  failed,     // a read failed (not the end of the file); errno tells why
};

// Reads the entry's name record. *length is the length word (0 when the
// file ends inside it); *name, every byte of the name, NULs included.
name_read read_name_record(const archive_file& archive, const archive_entry& entry,
                           std::string* name, std::uint32_t* length);
