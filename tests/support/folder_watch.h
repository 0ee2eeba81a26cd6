#pragma once
// What a program creates, in the order the kernel reports it (inotify):
// a watch on a folder and on every folder under it that exists when the
// watch begins.

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

struct created_entry {
  enum class kind { file, folder, overflow } what = kind::file;
  std::string path;  // relative to the watched root; empty for overflow
};

class folder_watch {
 public:
  explicit folder_watch(const std::filesystem::path& root)
      : inotify_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(inotify_, 0);
    watch(root, "");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      if (entry.is_directory()) {
        watch(entry.path(), std::filesystem::relative(entry.path(), root).string() + "/");
      }
    }
  }
  folder_watch(const folder_watch&) = delete;
  folder_watch& operator=(const folder_watch&) = delete;
  ~folder_watch() {
    if (inotify_ >= 0) close(inotify_);
  }

  // What was created since the watch began, or since the last call. The
  // events wait unread until asked for, so a list taken once the program
  // has ended does not depend on timing.
  std::vector<created_entry> created() {
    std::vector<created_entry> found;
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t got; (got = read(inotify_, buffer, sizeof buffer)) > 0;) {
      for (char* at = buffer; at < buffer + got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        if (event->mask & IN_Q_OVERFLOW) found.push_back({created_entry::kind::overflow, ""});
        if (event->mask & IN_CREATE) {
          found.push_back(
              {(event->mask & IN_ISDIR) ? created_entry::kind::folder : created_entry::kind::file,
               folders_.at(event->wd) + (event->len > 0 ? event->name : "")});
        }
        at += sizeof(inotify_event) + event->len;
      }
    }
    return found;
  }

 private:
  void watch(const std::filesystem::path& folder, const std::string& shown) {
    folders_[inotify_add_watch(inotify_, folder.c_str(), IN_CREATE)] = shown;
  }

  int inotify_;
  std::map<int, std::string> folders_;  // by watch descriptor: the folder's path and "/"
};
