#pragma once
// A disk that is full, for the tests of writes that fail: a small file
// system mounted in a fresh temporary folder and filled until only a few
// pages are free, so that a write runs out of room part-way through a
// file, as on a real disk. A tmpfs counts its room in pages and nothing
// else; an ext4 image (mkfs.ext4 on a file, mounted through a loop device,
// with or without its journal) also spends room on its own bookkeeping, as
// a real disk does. Mounting needs root (CI runs as root), and an ext4
// image mkfs.ext4 (e2fsprogs) and loop devices; where any of that is
// refused the disk is not there and the test says so and skips.

#include <cstddef>
#include <filesystem>
#include <string>

#include "program_runner.h"

enum class disk_kind { tmpfs, ext4, ext4_without_journal };

class full_disk {
 public:
  // free_pages: how many pages of the disk's size stay free for files.
  explicit full_disk(std::size_t free_pages, disk_kind kind = disk_kind::tmpfs);
  ~full_disk();
  full_disk(const full_disk&) = delete;
  full_disk& operator=(const full_disk&) = delete;

  // False when the disk could not be made; why_not() then says why.
  bool ready() const { return ready_; }
  const std::string& why_not() const { return why_not_; }

  // An empty folder on the disk, for the files under test.
  const std::filesystem::path& folder() const { return folder_; }

  // The size of a page of the disk, in which it counts its room.
  static std::size_t page_size();

 private:
  bool mount_tmpfs(std::size_t free_pages);
  bool mount_ext4(disk_kind kind);
  void fill(std::size_t free_pages);

  temp_folder mount_point_;
  temp_folder image_folder_;  // the ext4 image's file
  std::filesystem::path folder_;
  bool mounted_ = false;
  bool ready_ = false;
  std::string why_not_;
};

// Skips the running test when the disk could not be made.
#define SKIP_UNLESS_DISK_IS_READY(disk) \
  if (!(disk).ready()) GTEST_SKIP() << (disk).why_not()
