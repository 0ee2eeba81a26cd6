#pragma once
// The one door to the disk for everything the program writes, every kind
// of file alike, in a few write calls each. A file is opened and written in
// one call (put_output_file), or opened here and written later, possibly by
// another thread (open_output, write_parts).

#include <cstdint>
#include <span>
#include <string>

#include "files/composed_file.h"
#include "files/file_io.h"

// How the line that skips a file names it: by the name given (an entry's
// own file, a bitmap the image library writes), "Skipping NAME: ...", or as
// the file made from the one of that name, "Skipping texture of NAME: ...".
enum class output_role {
  named_file,
  made_from_named_file,
};

// Creates or empties the file named by path (up to its first NUL byte),
// writes the parts in order and closes it (files/file_io.h says what stands
// at the name and what becomes of it). When the name reaches a file of
// keep, nothing is opened or changed: a warning names named_as as the role
// says (up to its first NUL byte), "Skipping %s: %s\n" with the kept file's
// why, the run goes on and its final status becomes -1. Returns 0 then and
// when the file is written, or reports the line that ends the run and returns -1:
// "Could not open %s (%s)\n" when the file cannot be created, "Could not
// write %s (%s)\n" for a failed or short write or a failed close. Whatever
// was written stays. Names are printed as printable_name shows them. The
// path is not judged. A caller that keeps no file passes no kept files.
// A range part is copied from its file in pieces; a failed read of it ends
// the run with "Could not read %s (%s)\n" naming the range's file instead,
// and a range the file no longer holds ends the file with the warning of
// warn_source_ended once it is closed.
int put_output_file(const std::string& path, std::span<const file_part> parts,
                    const kept_files& keep, output_role role, const std::string& named_as);
int put_output_file(const std::string& path, std::span<const byte_span> parts,
                    const kept_files& keep, output_role role, const std::string& named_as);

// The opening half of put_output_file, which prints nothing: the file
// opened (opened, fd), a kept file or a failed open (told by
// report_unopened once the caller is ready for a line), or, when existing
// says stop and something stands at the name, stopped with nothing there
// touched, for the caller to open again with change once it may.
struct output_opening {
  output_open_outcome outcome = output_open_outcome::failed;
  int fd = -1;
  int error = 0;                   // failed: why
  const char* kept_why = nullptr;  // kept: the why of the file reached
};
output_opening open_output(const std::string& path, const kept_files& keep, at_existing existing);

// Whether a failed open found no descriptor (EMFILE, ENFILE): a caller
// with files in flight holds descriptors a one-thread run would have
// closed by now, so it tries once more when they are written and closed,
// and only a failure with nothing in flight ends the run.
bool wants_descriptors_back(const output_opening& opening);

// The line for a file open_output did not open: a kept file's warning (0,
// the run goes on) or "Could not open %s (%s)\n", which ends the run (-1).
int report_unopened(const output_opening& opening, const std::string& path, output_role role,
                    const std::string& named_as);

// Writes the parts in order to fd, leaving out their first `skip` bytes
// (already written), a range part copied in pieces from its file. *written
// counts the bytes written by this call and before it (skip included).
// False (errno set) for a failed or short write, or a failed read of a
// range, when *unread_source is the range's name (else null); fd stays open
// either way. A range whose file now ends inside it ends the file there,
// as a whole read of it would: true, with *source_ended set (else false).
bool write_parts(int fd, std::span<const file_part> parts, std::uint64_t skip,
                 std::uint64_t* written, const char** unread_source, bool* source_ended);

// The warning for a file whose range met the end of its file, the archive
// cut while the run read it: "%s: the archive ends inside this entry\n",
// naming path (up to its first NUL byte); the run goes on.
void warn_source_ended(const std::string& path);

// The writing half of put_output_file, on the file open_output opened:
// the parts written, fd closed, the same lines and result.
int finish_output(int fd, const std::string& path, std::span<const file_part> parts);

// The line that ends the run for write_parts' failure: "Could not read %s
// (%s)\n" for the unread source when there is one, else "Could not write
// %s (%s)\n" for path; returns -1.
int report_parts_failure(const std::string& path, const char* unread_source, int error);

// Reports "Could not open %s (%s)\n" for path (up to its first NUL byte)
// and the error, the line that ends the run when an output file cannot be
// created; returns -1.
int report_open_failure(const std::string& path, int error);

// Reports "Could not write %s (%s)\n" for path (up to its first NUL byte)
// and the error number; returns -1.
int report_write_failure(const std::string& path, int error);
