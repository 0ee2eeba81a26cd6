#include "full_disk.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Pages of a tmpfs beside the free ones: the filler's.
constexpr std::size_t filler_pages = 16;

// An ext4 image's size: room for the rows' files, its journal and its own
// bookkeeping, small enough to make and fill in a few milliseconds.
constexpr std::size_t ext4_image_bytes = 24u << 20;

// Runs a shell command with its output dropped; true when it succeeded.
// The tools of e2fsprogs and util-linux live in sbin, which a root shell
// has on its PATH and a test runner may not.
bool run_quietly(const std::string& command) {
  const std::string line = "PATH=\"$PATH:/usr/sbin:/sbin\" " + command + " >/dev/null 2>&1";
  return std::system(line.c_str()) == 0;
}

}  // namespace

std::size_t full_disk::page_size() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

full_disk::full_disk(std::size_t free_pages, disk_kind kind) {
  if (kind == disk_kind::tmpfs ? !mount_tmpfs(free_pages) : !mount_ext4(kind)) return;
  mounted_ = true;
  folder_ = mount_point_.path() / "out";
  fs::create_directory(folder_);
  fill(free_pages);
}

bool full_disk::mount_tmpfs(std::size_t free_pages) {
  const std::string options =
      "size=" + std::to_string((filler_pages + free_pages) * page_size()) + ",mode=0755";
  if (::mount("tmpfs", mount_point_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
              options.c_str()) != 0) {
    why_not_ = std::string("a small tmpfs for a full disk cannot be mounted here (") +
               std::strerror(errno) + "); it needs root";
    return false;
  }
  return true;
}

bool full_disk::mount_ext4(disk_kind kind) {
  const fs::path image = image_folder_.path() / "disk.img";
  {
    const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(ext4_image_bytes)) != 0) {
      if (fd >= 0) ::close(fd);
      why_not_ = "the ext4 image's file cannot be made";
      return false;
    }
    ::close(fd);
  }
  const std::string journal = kind == disk_kind::ext4_without_journal ? " -O ^has_journal" : "";
  if (!run_quietly("mkfs.ext4 -q -F" + journal + " '" + image.string() + "'")) {
    why_not_ = "mkfs.ext4 cannot make an ext4 image here (e2fsprogs is missing?)";
    return false;
  }
  if (!run_quietly("mount -o loop,nosuid,nodev '" + image.string() + "' '" +
                   mount_point_.path().string() + "'")) {
    why_not_ = "an ext4 image cannot be mounted here (it needs root and a loop device)";
    return false;
  }
  return true;
}

void full_disk::fill(std::size_t free_pages) {
  // The filler takes the disk's room until none is left, large pieces
  // first, then a page at a time, then gives back exactly the pages asked
  // for, and the file system is synced, so that every run begins on a
  // disk whose room is settled (a journal gives freed blocks back only
  // once it commits).
  const std::size_t page = page_size();
  const fs::path filler = mount_point_.path() / "filler";
  int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    why_not_ = "the disk's filler cannot be created";
    return;
  }
  const std::vector<char> block(64 * page, 'f');
  off_t filled = 0;
  for (std::size_t piece : {block.size(), page}) {
    for (;;) {
      ssize_t put = ::write(fd, block.data(), piece);
      if (put <= 0) break;
      filled += put;
    }
  }
  const bool full = errno == ENOSPC;
  const off_t kept = filled - static_cast<off_t>(free_pages * page);
  const bool given_back = kept >= 0 && ::ftruncate(fd, kept) == 0;
  ::syncfs(fd);
  ::close(fd);
  if (!full || !given_back) {
    why_not_ = "the disk could not be filled to its last pages";
    return;
  }
  ready_ = true;
}

full_disk::~full_disk() {
  // Detached, so that a file a failed test left open cannot keep it busy;
  // a loop device that mount set up goes with its last mount.
  if (mounted_) ::umount2(mount_point_.path().c_str(), MNT_DETACH);
}
