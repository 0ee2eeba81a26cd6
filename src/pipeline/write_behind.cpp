#include "pipeline/write_behind.h"

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "files/file_io.h"
#include "files/output_file.h"
#include "pipeline/worker_thread.h"

namespace {

// Writing takes little stack: a few frames into the system's write call.
constexpr std::size_t writer_stack_bytes = 256u << 10;

// A file smaller than this is written by the caller itself, in its place
// among the others: handing it to a thread and waking that thread costs
// more than writing it.
constexpr std::size_t written_here_below = 64 * 1024;

constexpr std::uint64_t no_failure = UINT64_MAX;

enum class job_state {
  empty,
  queued,
  writing,
  written,  // written and closed
  failed,   // error says why; fd stays open when the disk ran out of room
  dropped,  // closed unwritten: handed over after a failure, to be removed
};

struct job_slot {
  job_state state = job_state::empty;
  std::uint64_t number = 0;  // in the order handed over
  write_job job;
  int error = 0;
  std::uint64_t written = 0;     // bytes of the file written before a failure
  std::uint64_t bytes = 0;       // the file's length, all parts written
  const char* unread = nullptr;  // the source whose read failed, if that was the failure
  bool source_ended = false;     // written whole up to where its range's file now ends
};

// A full disk or quota: a failure that files written beside this one can
// cause, and that removing them can undo.
bool out_of_room(int error) {
#ifdef EDQUOT
  if (error == EDQUOT) return true;
#endif
  return error == ENOSPC;
}

}  // namespace

struct write_behind {
  std::mutex mutex;
  std::condition_variable work_wanted;  // a file is queued, or the threads stop
  std::condition_variable loop_wanted;  // a file is done
  // Files are numbered in the order they are handed over; the one numbered
  // n sits in slots[n % slots.size()]. Everything before `settled` is
  // written and its slot free; the threads take the queued files in order
  // from `next_taken`, passing over those the caller writes itself;
  // `next_handed` is the next number.
  std::vector<job_slot> slots;
  std::uint64_t settled = 0;
  std::uint64_t bytes_unsettled = 0;  // of the files from `settled` on
  std::uint64_t next_taken = 0;
  std::uint64_t next_handed = 0;
  std::size_t queued = 0;  // files waiting for a thread
  unsigned writing = 0;
  // The first file (by number) known to have failed, or none: only files
  // after it are dropped unwritten, as a small file the caller writes
  // itself can fail before earlier ones have been taken by a thread.
  std::uint64_t first_failed = no_failure;
  bool stopping = false;
  std::vector<worker_thread> threads;
};

namespace {

void write_one(write_behind& writers, job_slot& slot, bool drop) {
  write_job& job = slot.job;
  job_state state = job_state::written;
  int error = 0;
  std::uint64_t written = 0;
  const char* unread = nullptr;
  bool ended = false;
  if (drop) {
    close_file(job.fd);
    job.fd = -1;
    state = job_state::dropped;
  } else {
    const bool whole = write_parts(job.fd, job.parts, 0, &written, &unread, &ended);
    error = errno;
    if (!whole) {
      state = job_state::failed;
      if (unread != nullptr || !out_of_room(error)) {
        close_file(job.fd);
        job.fd = -1;
      }
    } else {
      const bool closed = close_file(job.fd);
      error = errno;
      job.fd = -1;
      if (!closed) state = job_state::failed;
    }
  }
  // What the file held goes now, on this thread, unless it is to be written
  // on; the name stays for the settle. holds goes either way: the caller
  // may be waiting for it to go before it comes to settle.
  if (job.fd < 0) job.parts.clear();
  job.holds.reset();
  std::lock_guard<std::mutex> lock(writers.mutex);
  slot.state = state;
  slot.error = error;
  slot.written = written;
  slot.unread = unread;
  slot.source_ended = ended;
  --writers.writing;
  if (state == job_state::failed && slot.number < writers.first_failed) {
    writers.first_failed = slot.number;
  }
  writers.loop_wanted.notify_one();
}

void run_writer(void* raw) {
  write_behind& writers = *static_cast<write_behind*>(raw);
  std::unique_lock<std::mutex> lock(writers.mutex);
  for (;;) {
    writers.work_wanted.wait(lock, [&] { return writers.stopping || writers.queued > 0; });
    if (writers.queued == 0) return;  // stopping, and nothing left
    // Files the caller writes itself are passed over; none before
    // `settled` waits.
    if (writers.next_taken < writers.settled) writers.next_taken = writers.settled;
    while (writers.slots[writers.next_taken % writers.slots.size()].state != job_state::queued) {
      ++writers.next_taken;
    }
    job_slot& slot = writers.slots[writers.next_taken % writers.slots.size()];
    ++writers.next_taken;
    --writers.queued;
    slot.state = job_state::writing;
    ++writers.writing;
    const bool drop = slot.number > writers.first_failed && writers.first_failed != no_failure;
    lock.unlock();
    write_one(writers, slot, drop);
    lock.lock();
  }
}

// Frees the slots of the files written in a row from `settled` on. A file
// whose range met the end of its source is warned of here, on the caller's
// thread, in the order handed over: every file before it is written, and
// the caller prints nothing of later entries before it settles.
void advance_settled(write_behind& writers) {
  while (writers.settled < writers.next_handed) {
    job_slot& slot = writers.slots[writers.settled % writers.slots.size()];
    if (slot.state != job_state::written) break;
    if (slot.source_ended) warn_source_ended(slot.job.path);
    slot.source_ended = false;
    writers.bytes_unsettled -= slot.bytes;
    slot.state = job_state::empty;
    slot.job = write_job{};
    ++writers.settled;
  }
}

void forget(job_slot& slot) {
  if (slot.job.fd >= 0) close_file(slot.job.fd);
  slot.source_ended = false;
  slot.state = job_state::empty;
  slot.job = write_job{};
}

}  // namespace

void write_behind_deleter::operator()(write_behind* writers) const {
  {
    std::lock_guard<std::mutex> lock(writers->mutex);
    writers->stopping = true;
  }
  writers->work_wanted.notify_all();
  join_worker_threads(writers->threads);
  for (job_slot& slot : writers->slots) {
    if (slot.job.fd >= 0) close_file(slot.job.fd);
  }
  delete writers;
}

write_behind_ptr start_write_behind(unsigned threads, std::size_t max_files) {
  write_behind_ptr writers;
  try {
    writers.reset(new write_behind);
    writers->slots.resize(max_files);
    writers->threads.reserve(threads);
  } catch (...) {
    return nullptr;  // no room: the caller writes its files itself
  }
  // A thread that could not start leaves its files to the others.
  void* const shared = writers.get();
  if (start_worker_threads(
          writers->threads, threads, run_writer, [=](unsigned) { return shared; },
          writer_stack_bytes) == 0) {
    return nullptr;
  }
  return writers;
}

bool hand_over_write(write_behind& writers, write_job&& job) {
  std::uint64_t bytes = 0;
  for (const file_part& part : job.parts) bytes += part_size(part);
  std::unique_lock<std::mutex> lock(writers.mutex);
  advance_settled(writers);
  while (writers.first_failed == no_failure &&
         writers.next_handed - writers.settled >= writers.slots.size()) {
    writers.loop_wanted.wait(lock);
    advance_settled(writers);
  }
  if (writers.first_failed != no_failure) {
    lock.unlock();
    close_file(job.fd);
    remove_file(job.path.c_str());
    return false;
  }
  job_slot& slot = writers.slots[writers.next_handed % writers.slots.size()];
  slot.job = std::move(job);
  slot.bytes = bytes;
  writers.bytes_unsettled += bytes;
  slot.number = writers.next_handed;
  ++writers.next_handed;
  if (bytes < written_here_below) {
    slot.state = job_state::writing;
    ++writers.writing;
    lock.unlock();
    write_one(writers, slot, false);
    lock.lock();
    return writers.first_failed == no_failure;
  }
  slot.state = job_state::queued;
  ++writers.queued;
  lock.unlock();
  writers.work_wanted.notify_one();
  return true;
}

std::uint64_t bytes_in_flight(write_behind& writers) {
  std::lock_guard<std::mutex> lock(writers.mutex);
  advance_settled(writers);
  return writers.bytes_unsettled;
}

settled_writes settle_writes(write_behind& writers) {
  std::unique_lock<std::mutex> lock(writers.mutex);
  writers.loop_wanted.wait(lock, [&] { return writers.queued == 0 && writers.writing == 0; });
  advance_settled(writers);
  if (writers.settled == writers.next_handed) return {};

  // The first file that did not get written: everything before it did.
  const std::size_t count = writers.slots.size();
  job_slot& first = writers.slots[writers.settled % count];
  for (std::uint64_t later = writers.settled + 1; later < writers.next_handed; ++later) {
    job_slot& slot = writers.slots[later % count];
    if (slot.job.fd >= 0) close_file(slot.job.fd);
    slot.job.fd = -1;
    remove_file(slot.job.path.c_str());
    forget(slot);
  }
  writers.settled = writers.next_handed;
  writers.bytes_unsettled = 0;
  writers.first_failed = no_failure;
  lock.unlock();

  settled_writes result;
  result.entry = first.job.entry;
  result.effect = first.job.effect;
  int error = first.error;
  const char* unread = first.unread;
  if (first.job.fd >= 0) {
    // Out of room, with the files written beside it gone now: written on
    // as the one-thread run would have written it.
    std::uint64_t written = 0;
    bool ended = false;
    bool whole =
        write_parts(first.job.fd, first.job.parts, first.written, &written, &unread, &ended);
    if (!whole) error = errno;
    const bool closed = close_file(first.job.fd);
    if (whole && !closed) error = errno;
    first.job.fd = -1;
    if (whole && closed) {
      if (ended) warn_source_ended(first.job.path);
      forget(first);
      result.outcome = settle_outcome::resumed;
      return result;
    }
  }
  report_parts_failure(first.job.path, unread, error);
  forget(first);
  result.outcome = settle_outcome::ended;
  return result;
}
