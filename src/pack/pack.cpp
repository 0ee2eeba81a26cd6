#include "pack/pack.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>

#include "names/printable_name.h"
#include "pack/pack_command_line.h"
#include "pack/pack_planning.h"
#include "pack/pack_sources.h"
#include "pack/pack_writer.h"
#include "pack/prepare_pack_entry.h"
#include "pack/stored_name.h"
#include "pipeline/thread_counts.h"
#include "platform/memory_limits.h"
#include "run_end/run_report.h"

#ifndef DUNMARROW_VERSION
#error "the build names the version (DUNMARROW_VERSION)"
#endif

namespace {

// Who the file at path is, links followed, as the walk and an open see it.
file_identity identity_of_path(const std::string& path) {
  path_info info;
  if (!inspect_path(path, &info)) return {};
  // Only a regular file is opened, the one a link leads to included: an
  // open of a FIFO would wait for a writer.
  std::error_code ignored;
  if (!std::filesystem::is_regular_file(path, ignored)) return info.identity;
  const int fd = open_for_reading(path.c_str());
  if (fd >= 0) {
    const file_identity identity = identity_of(fd);
    close_file(fd);
    if (identity.known) return identity;
  }
  return info.identity;
}

// The archive and the original are kept out of the walk by who they are
// and by their names.
void exclude(const std::string& path, walk_exclusions* excluded, std::string* name) {
  excluded->identities.push_back(identity_of_path(path));
  path_info info;
  if (inspect_path(path, &info)) excluded->identities.push_back(info.identity);
  if (stored_name_of_argument(with_forward_slashes(path), name) && !name->empty()) {
    excluded->names.push_back(*name);
  }
}

// The staged files a stopped run writing output left beside it are told by
// their file name and their folder.
void exclude_staged_leftovers(const std::string& output, walk_exclusions* excluded) {
  const std::string path = with_forward_slashes(output);
  const std::size_t slash = path.rfind('/');
  excluded->output_file_name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  path_info info;
  if (inspect_path(folder + ".", &info)) excluded->output_folder = info.identity;
  excluded->output_folder_named = stored_name_of_argument(folder, &excluded->output_folder_name);
}

// The line that counts the containers whose textures changed, and how
// their pictures went in.
std::string write_back_summary(const write_back_tally& tally) {
  std::string line =
      tally.written_back == 1
          ? "1 texture was written back into its container"
          : format_line("%zu textures were written back into their containers", tally.written_back);
  const char* joint = ": ";
  const auto add = [&](std::size_t count, const char* words) {
    if (count == 0) return;
    line += joint + format_line("%zu %s", count, words);
    joint = ", ";
  };
  add(tally.encoded, "encoded into DXT blocks");
  add(tally.largest_level, "taken from a DDS's largest mipmap level");
  add(tally.kept_alpha, "keeping the container's alpha");
  return line + "\n";
}

int run_packer_with(int argc, char** argv, pack_request& request) {
  if (const int status = read_pack_command_line(argc, argv, &request); status != status_ok) {
    return status;
  }
  if (request.action == pack_action::help) {
    std::printf("%s\n\n%s", pack_usage_line, pack_help_text);
    return std::fflush(stdout) == 0 ? status_ok : status_failed;
  }
  if (request.action == pack_action::version) {
    std::printf("dunmarrow-pack %s\n", DUNMARROW_VERSION);
    return std::fflush(stdout) == 0 ? status_ok : status_failed;
  }

  path_info output_info;
  if (inspect_path(request.output, &output_info) && output_info.kind == path_kind::folder) {
    return report_run_end("Could not write %s (%s)\n",
                          printable_name(request.output.c_str()).c_str(), std::strerror(EISDIR));
  }
  walk_exclusions excluded;
  std::string output_name;
  exclude(request.output, &excluded, &output_name);
  exclude_staged_leftovers(request.output, &excluded);
  if (request.like_given) {
    // The original is read at the offsets its table gives, so only a file
    // on a disk will do; a FIFO would also make the open wait.
    std::error_code ignored;
    const auto original = std::filesystem::status(request.like, ignored);
    if (std::filesystem::exists(original) && !std::filesystem::is_regular_file(original)) {
      return report_run_end(
          "Could not read %s (%s)\n", printable_name(request.like.c_str()).c_str(),
          std::strerror(std::filesystem::is_directory(original) ? EISDIR : ESPIPE));
    }
    const file_identity output_identity = identity_of_path(request.output);
    const file_identity original_identity = identity_of_path(request.like);
    std::string original_name;
    exclude(request.like, &excluded, &original_name);
    if (same_file(output_identity, original_identity) ||
        (!output_name.empty() && output_name == original_name)) {
      return report_run_end("Refusing %s: it is the original archive, which stays as it is\n",
                            printable_name(request.output.c_str()).c_str());
    }
  }

  std::vector<found_file> files;
  std::vector<unpackable_item> unpackable;
  if (const int status = walk_paths(request.paths, request.output, excluded, &files, &unpackable);
      status != status_ok) {
    return status;
  }
  // Planning reads every texture container and copy; with glibc's
  // thresholds left to grow on the blocks it frees, the workers' heaps
  // would keep tens of MiB each that they have freed.
  const unsigned workers = thread_counts_for(packer_threads).workers;
  if (workers > 0) return_large_blocks_at_once();
  pack_plan plan;
  if (request.like_given) {
    if (const int status = plan_like_pack(request.like, files, unpackable, request.write_back,
                                          request.opaque, &plan);
        status != status_ok) {
      return status;
    }
  } else {
    for (const unpackable_item& item : unpackable) warn_unpackable(item);
    if (const int status =
            plan_plain_pack(files, request.level, request.write_back, request.opaque, &plan);
        status != status_ok) {
      return status;
    }
    // An archive of no entries would replace OUTPUT with nothing worth
    // unpacking; only an original of none asks for one.
    if (plan.entries.empty()) {
      return report_run_end(
          "Refusing to write %s: there is no file to pack under the PATHs given\n",
          printable_name(request.output.c_str()).c_str());
    }
  }
  write_back_tally tally;
  if (const int status = write_packed_archive(plan, request.output, request.level, workers, &tally);
      status != status_ok) {
    return status;
  }
  if (tally.written_back > 0) std::fputs(write_back_summary(tally).c_str(), stdout);
  // The archive stands by now: a summary that cannot be printed changes
  // nothing of it.
  std::fflush(stdout);
  return final_status();
}

}  // namespace

int run_packer(int argc, char** argv) {
  pack_request request;
  try {
    return run_packer_with(argc, argv, request);
  } catch (const std::bad_alloc&) {
    // The writer says its own failed allocations, with its staged file
    // removed; whatever fails here fails before anything is written.
    return report_run_end(
        "%s", out_of_memory_line(request.output.empty() ? "the archive" : request.output).c_str());
  }
}
