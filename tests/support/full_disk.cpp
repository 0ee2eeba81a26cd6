#include "full_disk.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Pages of the disk beside the free ones: the filler's.
constexpr std::size_t filler_pages = 16;

}  // namespace

std::size_t full_disk::page_size() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

full_disk::full_disk(std::size_t free_pages) {
  const std::size_t page = page_size();
  const std::string options = "size=" + std::to_string((filler_pages + free_pages) * page) +
                              ",mode=0755";
  if (::mount("tmpfs", mount_point_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
              options.c_str()) != 0) {
    why_not_ = std::string("a small tmpfs for a full disk cannot be mounted here (") +
               std::strerror(errno) + "); it needs root";
    return;
  }
  mounted_ = true;
  folder_ = mount_point_.path() / "out";
  fs::create_directory(folder_);
  // The filler takes the disk's room a page at a time until none is left,
  // then gives back exactly the pages asked for.
  const fs::path filler = mount_point_.path() / "filler";
  int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    why_not_ = "the tmpfs's filler cannot be created";
    return;
  }
  const std::vector<char> block(page, 'f');
  off_t filled = 0;
  for (;;) {
    ssize_t put = ::write(fd, block.data(), block.size());
    if (put <= 0) break;
    filled += put;
  }
  const bool full = errno == ENOSPC;
  const off_t kept = filled - static_cast<off_t>(free_pages * page);
  const bool given_back = kept >= 0 && ::ftruncate(fd, kept) == 0;
  ::close(fd);
  if (!full || !given_back) {
    why_not_ = "the tmpfs could not be filled to its last pages";
    return;
  }
  ready_ = true;
}

full_disk::~full_disk() {
  // Detached, so that a file a failed test left open cannot keep it busy.
  if (mounted_) ::umount2(mount_point_.path().c_str(), MNT_DETACH);
}
