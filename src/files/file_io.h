#pragma once
// Thin layer over the platform's low-level descriptors. Every function keeps
// the platform's error number (errno) when it fails, so that callers can name
// the system's error text.

#include <cstddef>
#include <cstdint>
#include <vector>

// Opens path read-only in binary mode; a descriptor, or -1. A FIFO is
// opened without waiting for a writer (its reads then fail as a pipe's).
int open_for_reading(const char* path);

// Creates path as a new, empty file, opened write-only in binary mode; a
// descriptor, or -1 (errno EEXIST when anything stands at the name, a
// symbolic link included, which is never followed). The file is readable
// and writable: on POSIX mode 0666 less the umask, on Windows the runtime's
// read and write permission, with the folder deciding who else reads it.
int create_new_file(const char* path);

// Who a file is, however it is reached (by another name, a hard link, a
// symbolic link): its volume and its number there. Not known for a file the
// platform cannot say it of; two files are the same only when both are
// known and the numbers agree.
struct file_identity {
  bool known = false;
  std::uint64_t volume = 0;  // POSIX st_dev; Windows the volume's serial number
  std::uint64_t file = 0;    // POSIX st_ino; Windows the file index
};

// The identity of the open file; not known when the platform cannot say.
file_identity identity_of(int fd);

// True when both are known and name the same file.
inline bool same_file(const file_identity& a, const file_identity& b) {
  return a.known && b.known && a.volume == b.volume && a.file == b.file;
}

// The identity of the regular file the descriptor is open on (standard
// output sent to a file, say); not known for anything else (a terminal, a
// pipe, a device) or a descriptor that is not open.
file_identity regular_file_identity(int fd);

// A file no output may change, and why: the end of the line that skips a
// path reaching it ("it is ..."), worded by the program that keeps it.
struct kept_file {
  file_identity identity;
  const char* why = "";
};

// The files no output may change; the first one a path reaches gives its
// line. Any of them may be not known.
using kept_files = std::vector<kept_file>;

// What open_output_file found at the path.
enum class output_open_outcome {
  opened,   // fd is open, write-only, on an empty regular file
  kept,     // the path reaches a file of keep: nothing opened or changed
  failed,   // nothing opened; errno says why
  stopped,  // something stands at the name and the caller said stop
            // there: nothing opened or changed
};

struct output_open_result {
  output_open_outcome outcome = output_open_outcome::failed;
  int fd = -1;
  const char* kept_why = nullptr;  // kept: the why of the file reached
};

// What open_output_file does when something stands at the name.
enum class at_existing {
  change,  // empties or replaces it, as below
  stop,    // touches nothing there and returns stopped
};

// Opens path write-only in binary mode for an output file, created if
// missing and emptied if present, never changing a file of keep: whether
// the path reaches one is decided before anything is opened for writing, so
// a kept file the run may not write is still told as kept. A new file is
// readable and writable: on POSIX mode 0666 less the umask (0644 under
// 022), on Windows the runtime's read and write permission, with the folder
// deciding who else reads it. An existing regular file with one link is
// emptied in place and keeps its mode; one with other (hard) links, which
// may lie outside the folder, is removed and a new file created. On POSIX
// anything else at the last component (a symbolic link, whatever it leads
// to, a FIFO, a socket, a device) is replaced by a new regular file: never
// written through, never waited on; a symbolic link that leads to a kept
// file counts as that file. Folders on the way are followed as they are.
// On Windows links are left to the runtime. When something stands at the
// name and existing says stop, the open stops before anything there is
// changed (on POSIX before it is even looked at) and returns stopped, so
// that a caller with writes still in flight can first learn whether they
// all succeeded, then open again with change.
output_open_result open_output_file(const char* path, const kept_files& keep,
                                    at_existing existing = at_existing::change);

// Removes the file at path (the name, not what a link leads to); false
// (errno set) when it cannot.
bool remove_file(const char* path);

// Size of the open file in bytes, or -1.
std::int64_t file_size(int fd);

// Reads up to count bytes at the absolute offset into dest, going on after
// partial reads until count bytes or the end of the file. The number of bytes
// read (fewer at the end of the file), or -1 on a read error.
std::int64_t read_at(int fd, std::uint64_t offset, void* dest, std::size_t count);

// Writes all count bytes; false (errno set) when a write fails or stops short.
// *done (if given) counts the bytes written, also when it fails.
bool write_all(int fd, const void* data, std::size_t count, std::size_t* done = nullptr);

// Writes all count bytes at the absolute offset, as write_all does at the
// file's position; on POSIX the position is not used or moved.
bool write_at(int fd, std::uint64_t offset, const void* data, std::size_t count);

// The most a range copy moves in one step (and the buffer it reads into when
// the system cannot copy between files itself).
constexpr std::size_t copy_piece_bytes = std::size_t{1} << 20;

// Copies count bytes of in_fd from offset to out_fd at its position, a piece
// at a time, never holding more than one piece in memory; in_fd's position
// is not used or moved. On Linux the kernel copies (copy_file_range) where
// it can, otherwise reads and writes. An input that ends before count bytes
// (cut since the range was taken) ends the copy there: true, with *done
// below count. False (errno set) when a read or a write fails; *read_failed
// then says which. *done counts the bytes written, also when it fails.
bool copy_range(int out_fd, int in_fd, std::uint64_t offset, std::uint64_t count,
                std::uint64_t* done, bool* read_failed);

// copy_range's reads and writes through a buffer of a piece (a small one on
// the stack when that cannot be had), for both platforms; the same contract.
bool copy_range_through_buffer(int out_fd, int in_fd, std::uint64_t offset, std::uint64_t count,
                               std::uint64_t* done, bool* read_failed);

// The room left for new bytes on the file system that holds fd, as a user
// without privileges may take it; UINT64_MAX where the platform cannot say.
std::uint64_t room_left(int fd);

// Closes the descriptor; false (errno set) when closing fails.
bool close_file(int fd);
