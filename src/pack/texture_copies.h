#pragma once
// What becomes of the texture copies dunmarrow wrote beside their
// containers: left out when the unpack writes them again as they are,
// written back into the container when they were edited, kept as files of
// their own or refused, each decided before anything is written.

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "pack/pack_plan.h"

struct found_file;

// An edited copy and the container it goes back into.
struct copy_write_back {
  std::string container;
  std::string copy;
  std::uint64_t copy_size = 0;
  file_identity copy_identity;  // who the copy was when judged
  write_back_counts counts;
};

// Sets entry's texture copy to back's.
void plan_texture_write_back(const copy_write_back& back, bool opaque, pack_entry* entry);

// The decisions for a plain pack of files, in the order found. For each
// copy name among the files, the container that writes it last in that
// order decides: a file holding what that container's conversion writes
// is left out (copies); one holding what an earlier container there
// writes, or no DDS / bitmap at all, or any edit when write_back is off
// or when two containers or more write that name,
// goes after every other file (packed_last), so that the unpack leaves it as
// it stands; an edited copy otherwise goes back into that last container
// (write_backs). A copy that cannot go back ends
// the run with its line.
struct plain_copy_decisions {
  std::unordered_set<std::string> copies;
  std::unordered_set<std::string> packed_last;
  std::vector<copy_write_back> write_backs;
};
// opaque: the --opaque of the command line, as write_picture_back takes it.
int decide_plain_copies(const std::vector<found_file>& files, bool write_back, bool opaque,
                        plain_copy_decisions* decisions);

// The decisions for a pack laid out like an original, once the plan holds
// its entries: for every name the unpack of the new archive writes last
// with a container's copy, the file there (looked for under the current
// folder, whatever the PATHs) is judged against that container. What the
// conversion writes is fine; an edit goes back into the container (the
// entry's texture_copy set), or, when
// write_back is off, is left out with a warning; a copy that cannot go
// back, or that is no DDS / bitmap, ends the run with its line. The copy
// of an entry taken from the original as it is cannot go back: an edit of
// it is left out with a warning. copies
// gets every such name, so that the files there are not counted as left
// out.
int decide_like_copies(bool write_back, bool opaque, pack_plan* plan,
                       std::unordered_set<std::string>* copies);

// At preparing time: replaces, in data (the container's size bytes, read
// from entry.path), the texture by the one of entry.texture_copy, the
// pictures decoded and encoded here, on the workers. An empty string when
// all went well, *changed telling whether any byte of the texture did and
// *counts how; else the line that ends the run (a copy that changed since
// it was judged, or that cannot go back after all: damage or a pixel the
// PS3 order never places, found in its pixels). *warning gets the line of
// a picture that changed nothing because it differs only where the
// container is transparent and its alpha is the container's.
std::string put_texture_copy(const pack_entry& entry, std::uint8_t* data, std::size_t size,
                             bool* changed, write_back_counts* counts, std::string* warning);
