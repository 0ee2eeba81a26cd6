#pragma once
// One entry's stored bytes, read from its file and compressed, on whichever
// thread: the same entry always gives the same bytes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "pack/entry_reading.h"
#include "pack/pack_plan.h"
#include "pack/zlib_compressor.h"

struct prepared_data {
  std::string failure;    // the line that ends the run; empty when all went well
  bool streamed = false;  // held by no block: the writer copies the file itself, stored
  std::unique_ptr<std::uint8_t[]> bytes;  // the stored bytes
  std::size_t length = 0;
  std::uint64_t compressed_flag = 0;  // as the table records it
  std::string warning;                // a line said before the entry is written, the run going on
  bool texture_changed = false;       // a texture copy put back changed the container
  write_back_counts texture_counts;   // and how
};

// Opens the file an entry's data come from: the original for an entry
// taken from it, else the file the plan found (walked_file.h). -1 with
// *failure, the line that ends the run, when it cannot be opened.
int open_entry_source(const pack_entry& entry, std::string* failure);

// Whether an entry's size bytes are held whole, and so may be compressed:
// at most max_inflated_size, the most dunmarrow inflates of an entry (20
// MiB). Larger data are always stored, copied from their file a block at a
// time.
bool is_held_whole(std::uint64_t size);

// The memory prepare_pack_entry takes for the entry until its result is
// dropped: its data, and room for their stream when they are compressed.
std::uint64_t prepared_data_charge(const pack_entry& entry);

// Reads the entry's file whole and, when the entry is compressed, makes its
// zlib stream with compressor (an entry taken from the original: its
// stored bytes, as they are); the stored bytes go to result. An entry with
// a texture_copy has its texture replaced by the copy's first
// (put_texture_copy). A file that
// cannot be opened or read, or whose length is no longer entry.size, is the
// result's failure line, naming it. An entry not is_held_whole is only
// marked streamed. Memory that cannot be had is the failure
// out_of_memory_line, never an exception.
void prepare_pack_entry(const pack_entry& entry, zlib_compressor& compressor,
                        prepared_data* result);
