/*
 * Turns the PATHs of the command line into two lists, the files to pack and the items to warn
 * about. walk_paths settles the stored name of one PATH at a time and hands it to walk_item, which
 * descends through folders and puts what it finds into a list or drops it. One walk_state serves
 * all the PATHs, so a file reached through two of them is listed once. A status other than
 * status_ok passes straight up through the recursion, and the lists then hold just what was found
 * before it.
 */
#include "pack/pack_sources.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "files/file_io.h"
#include "names/printable_name.h"
#include "pack/staged_output.h"
#include "pack/stored_name.h"
#include "run_end/run_report.h"

namespace {

// The identity catches an excluded file reached under some other name; the exact comparison of
// stored names serves where identities do not match.
bool is_excluded(const std::string& name, const path_info& info, const walk_exclusions& excluded) {
  for (const file_identity& identity : excluded.identities) {
    if (same_file(identity, info.identity)) return true;
  }
  return std::find(excluded.names.begin(), excluded.names.end(), name) != excluded.names.end();
}

// Whether the file is one a stopped run writing the archive left beside it.
bool is_staged_leftover(const std::string& name, const walk_exclusions& excluded) {
  const std::size_t slash = name.rfind('/');
  const std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
  // The name is tested first, so that the folder is looked up on disk just for the few files that
  // pass.
  if (!is_staged_output_name(file, excluded.output_file_name)) return false;
  const std::string folder = slash == std::string::npos ? "" : name.substr(0, slash);
  if (excluded.output_folder_named && folder == excluded.output_folder_name) return true;
  path_info info;
  // A folder that cannot be inspected counts as a different one, and the file is then packed as
  // usual.
  return inspect_path(folder.empty() ? "." : folder + "/.", &info) &&
         same_file(info.identity, excluded.output_folder);
}

// The references are to walk_paths' own arguments, so a walk_state must not outlive that call.
struct walk_state {
  const std::string& output;
  const walk_exclusions& excluded;
  std::vector<found_file>& files;
  std::vector<unpackable_item>& unpackable;
  std::unordered_set<std::string> seen;
};

// name is the stored name, "" for the current folder itself.
int walk_item(walk_state& walk, const std::string& name, const path_info& info) {
  // A folder is neither recorded nor compared with the exclusions: an empty one leaves no trace in
  // either list.
  if (info.kind == path_kind::folder) {
    const std::string path = name.empty() ? "." : name;
    std::vector<std::string> names;
    if (!list_folder(path, &names)) {
      return report_run_end("Could not open %s (%s)\n", printable_name(path.c_str()).c_str(),
                            std::strerror(errno));
    }
    // The order holds within one folder, not over whole names: beside a folder a, the file a.txt
    // comes after a/x, although '.' sorts before '/'.
    std::sort(names.begin(), names.end());
    for (const std::string& child : names) {
      const std::string child_name = stored_name_below(name, child);
      path_info child_info;
      if (!inspect_path(child_name, &child_info)) {
        return report_run_end("Could not open %s (%s)\n",
                              printable_name(child_name.c_str()).c_str(), std::strerror(errno));
      }
      if (const int status = walk_item(walk, child_name, child_info); status != status_ok) {
        return status;
      }
    }
    return status_ok;
  }
  // The insertion is the test for duplicates: given a and a/b, the second arrival at a/b fails to
  // insert and is skipped. Names are compared here, not identities, so two names of one file are
  // both packed.
  if (is_excluded(name, info, walk.excluded) || !walk.seen.insert(name).second) return status_ok;
  // Asked of plain files alone; a link or FIFO with such a name is reported by its kind below.
  if (info.kind == path_kind::file && is_staged_leftover(name, walk.excluded)) {
    walk.unpackable.push_back({name, info.kind, true, walk.output});
  } else if (info.kind == path_kind::file) {
    walk.files.push_back({name, info.size, info.identity});
  } else {
    walk.unpackable.push_back({name, info.kind, false, {}});
  }
  return status_ok;
}

// A PATH given on the command line that leaves the current folder, with
// what to give instead.
int refuse_leaving_argument(const std::string& path) {
  return report_run_end(
      "Refusing %s: path leaves the current directory (give a path inside it, or cd there and "
      "pack .)\n",
      printable_name(path.c_str()).c_str());
}

}  // namespace

// A PATH or a name that the unpack would not write (path_stays_inside).
int refuse_leaving(const std::string& path) {
  return report_run_end("Refusing %s: path leaves the current directory\n",
                        printable_name(path.c_str()).c_str());
}

const char* kind_words(path_kind kind) {
  switch (kind) {
    case path_kind::symbolic_link:
      return "a symbolic link";
    case path_kind::fifo:
      return "a FIFO";
    case path_kind::device:
      return "a device";
    case path_kind::socket:
      return "a socket";
    default:
      return "an unknown kind of file";
  }
}

int walk_paths(const std::vector<std::string>& paths, const std::string& output,
               const walk_exclusions& excluded, std::vector<found_file>* files,
               std::vector<unpackable_item>* unpackable) {
  walk_state walk{output, excluded, *files, *unpackable, {}};
  for (const std::string& given : paths) {
    // An empty PATH is no name at all, as it is to the unpack: never ".".
    if (given.empty()) return report_run_end("Could not open  (%s)\n", std::strerror(ENOENT));
    std::string spelled = with_forward_slashes(given);
    const bool absolute = is_absolute_argument(spelled);
    if (absolute) {
      // Positive is an error number, negative means outside the current folder, and zero leaves
      // the relative path in spelled.
      const int resolved = relative_to_current_folder(spelled, &spelled);
      if (resolved > 0) {
        return report_run_end("Could not open %s (%s)\n", printable_name(given.c_str()).c_str(),
                              std::strerror(resolved));
      }
      if (resolved < 0) return refuse_leaving_argument(given);
    }
    std::string name;
    if (!stored_name_of_argument(spelled, &name)) return refuse_leaving_argument(given);
    if (absolute) {
      std::printf("Storing %s as %s\n", printable_name(given.c_str()).c_str(),
                  name.empty() ? "." : printable_name(name.c_str()).c_str());
    }
    path_info info;
    // Inspects the stored name, not the PATH as typed, because that is the name the file is opened
    // by later.
    if (!inspect_path(name.empty() ? "." : name, &info)) {
      return report_run_end("Could not open %s (%s)\n", printable_name(given.c_str()).c_str(),
                            std::strerror(errno));
    }
    if (const int status = walk_item(walk, name, info); status != status_ok) return status;
  }
  return status_ok;
}

void warn_unpackable(const unpackable_item& item) {
  // Must come before kind_words: a leftover is a plain file, which kind_words would call an
  // unknown kind.
  if (item.staged_leftover) {
    warn("Skipping %s: named like an unfinished %s that a stopped run left\n",
         printable_name(item.name.c_str()).c_str(), printable_name(item.output.c_str()).c_str());
    return;
  }
  warn("Skipping %s: %s is not packed\n", printable_name(item.name.c_str()).c_str(),
       kind_words(item.kind));
}
