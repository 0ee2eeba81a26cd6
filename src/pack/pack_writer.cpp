#include "pack/pack_writer.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "pack/prepare_pack_entry.h"
#include "pack/staged_output.h"
#include "pack/walked_file.h"
#include "util/byte_order.h"
#include "util/file_io.h"
#include "util/memory_limits.h"
#include "util/printable_name.h"
#include "util/processor_count.h"
#include "util/run_report.h"
#include "util/worker_thread.h"

namespace {

// Small writes are gathered into one block of this size; larger ones go
// straight to the file.
constexpr std::size_t write_block = 1 << 20;

// The block a streamed entry is copied through.
constexpr std::size_t copy_block = 4 << 20;

// Enough stack for a worker: libdeflate's state lives on the heap.
constexpr std::size_t worker_stack = 256 << 10;

// The archive's bytes after its head, written in order.
struct sequential_writer {
  staged_output* file = nullptr;
  std::uint64_t offset = 0;
  std::vector<std::uint8_t> pending;

  bool flush() {
    if (pending.empty()) return true;
    if (!write_staged_at(*file, offset, pending.data(), pending.size())) return false;
    offset += pending.size();
    pending.clear();
    return true;
  }

  bool put(const std::uint8_t* data, std::size_t count) {
    if (count >= write_block) {
      if (!flush()) return false;
      if (!write_staged_at(*file, offset, data, count)) return false;
      offset += count;
      return true;
    }
    if (pending.size() + count > write_block && !flush()) return false;
    pending.insert(pending.end(), data, data + count);
    return true;
  }

  std::uint64_t position() const { return offset + pending.size(); }
};

// The entries prepared ahead of the writer, by the workers.
struct pack_pool {
  const pack_plan* plan = nullptr;
  int level = 0;
  std::mutex lock;
  std::condition_variable changed;
  std::size_t next_claim = 0;
  std::uint64_t charged = 0;
  bool stopping = false;
  std::vector<std::unique_ptr<prepared_data>> results;
  // Set where a worker's memory ran out beyond what prepare_pack_entry
  // reports itself, with no room left even for the result.
  std::vector<char> out_of_memory;
};

// One worker's share: the pool and its own compressor, made before the
// thread starts so that a failed allocation there is the writer's to say.
struct pack_worker {
  pack_pool* pool = nullptr;
  zlib_compressor_handle compressor;
};

void run_pack_worker(void* argument) {
  auto& worker = *static_cast<pack_worker*>(argument);
  auto& pool = *worker.pool;
  zlib_compressor& compressor = *worker.compressor;
  std::unique_lock<std::mutex> held(pool.lock);
  for (;;) {
    if (pool.stopping || pool.next_claim >= pool.plan->entries.size()) return;
    const std::size_t index = pool.next_claim;
    const std::uint64_t charge = prepared_data_charge(pool.plan->entries[index]);
    // With nothing charged, every entry before this one is written: it is
    // the one the writer waits for.
    if (pool.charged > 0 && pool.charged + charge > pack_memory_budget) {
      pool.changed.wait(held);
      continue;
    }
    ++pool.next_claim;
    pool.charged += charge;
    held.unlock();
    std::unique_ptr<prepared_data> result;
    try {
      result = std::make_unique<prepared_data>();
      prepare_pack_entry(pool.plan->entries[index], compressor, result.get());
    } catch (const std::bad_alloc&) {
      result.reset();
    }
    held.lock();
    if (result == nullptr) pool.out_of_memory[index] = 1;
    pool.results[index] = std::move(result);
    pool.changed.notify_all();
  }
}

// The writer's side of one run, with or without workers.
struct pack_run {
  const pack_plan& plan;
  int level;
  pack_pool* pool = nullptr;              // null: the writer prepares each entry itself
  zlib_compressor_handle own_compressor;  // for the writer's own preparing

  std::unique_ptr<prepared_data> take(std::size_t index) {
    if (pool == nullptr) {
      auto result = std::make_unique<prepared_data>();
      prepare_pack_entry(plan.entries[index], *own_compressor, result.get());
      return result;
    }
    std::unique_lock<std::mutex> held(pool->lock);
    pool->changed.wait(
        held, [&] { return pool->results[index] != nullptr || pool->out_of_memory[index] != 0; });
    if (pool->out_of_memory[index] != 0) throw std::bad_alloc();
    return std::move(pool->results[index]);
  }

  void release(std::size_t index) {
    if (pool == nullptr) return;
    std::lock_guard<std::mutex> held(pool->lock);
    pool->charged -= prepared_data_charge(plan.entries[index]);
    pool->changed.notify_all();
  }
};

// Copies length bytes of the file at offset into the archive, a block at
// a time; with final, they must be all the file holds from offset on.
std::string copy_file_part(int fd, const std::string& path, std::uint64_t offset,
                           std::uint64_t length, bool final, sequential_writer& writer,
                           const std::string& output) {
  std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[copy_block]);
  if (block == nullptr) return out_of_memory_line(path);
  for (std::uint64_t done = 0; done < length;) {
    const std::uint64_t left = length - done;
    const std::size_t count = left < copy_block ? static_cast<std::size_t>(left) : copy_block;
    std::string failure =
        read_entry_part(fd, path, offset + done, block.get(), count, final && count == left);
    if (!failure.empty()) return failure;
    if (!writer.put(block.get(), count)) {
      return format_line("Could not write %s (%s)\n", printable_name(output.c_str()).c_str(),
                         std::strerror(errno));
    }
    done += count;
  }
  return {};
}

// Copies an entry too large to hold into the archive, a block at a time.
std::string copy_streamed_entry(const pack_entry& entry, sequential_writer& writer,
                                const std::string& output) {
  std::string failure;
  const int fd = open_entry_source(entry, &failure);
  if (fd < 0) return failure;
  failure = copy_file_part(fd, entry.path, entry.original_offset, entry.size, !entry.from_original,
                           writer, output);
  close_file(fd);
  return failure;
}

// Zeros up to the next multiple of alignment.
bool pad_to(sequential_writer& writer, std::uint64_t alignment) {
  static const std::uint8_t zeros[4096] = {};
  std::uint64_t left = (alignment - writer.position() % alignment) % alignment;
  while (left > 0) {
    const std::size_t count = left < sizeof zeros ? static_cast<std::size_t>(left) : sizeof zeros;
    if (!writer.put(zeros, count)) return false;
    left -= count;
  }
  return true;
}

// The original's bytes after everything its entries use.
std::string copy_trailer(const pack_plan& plan, sequential_writer& writer,
                         const std::string& output) {
  if (plan.trailer_length == 0) return {};
  const int fd = open_for_reading(plan.original.c_str());
  if (fd < 0) {
    return format_line("Could not open %s (%s)\n", printable_name(plan.original.c_str()).c_str(),
                       std::strerror(errno));
  }
  std::string failure = copy_file_part(fd, plan.original, plan.trailer_offset, plan.trailer_length,
                                       true, writer, output);
  close_file(fd);
  return failure;
}

std::string write_failure(const std::string& output) {
  return format_line("Could not write %s (%s)\n", printable_name(output.c_str()).c_str(),
                     std::strerror(errno));
}

// Everything after the head; the table's records are filled in as the
// offsets become known. An empty string when all went well.
std::string write_body(pack_run& run, sequential_writer& writer, std::vector<std::uint8_t>& head,
                       const std::string& output, std::size_t* at) {
  const auto& entries = run.plan.entries;
  std::vector<archive_entry> records(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    records[i].name_offset = writer.position();
    std::uint8_t length[name_length_size];
    store_le32(length, static_cast<std::uint32_t>(entries[i].name.size()));
    if (!writer.put(length, sizeof length) ||
        !writer.put(reinterpret_cast<const std::uint8_t*>(entries[i].name.data()),
                    entries[i].name.size())) {
      return write_failure(output);
    }
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    *at = i;
    std::unique_ptr<prepared_data> data = run.take(i);
    if (!data->failure.empty()) return data->failure;
    if (!data->warning.empty()) warn("%s", data->warning.c_str());
    if (!pad_to(writer, run.plan.data_alignment)) return write_failure(output);
    records[i].data_offset = writer.position();
    if (data->streamed) {
      std::string failure = copy_streamed_entry(entries[i], writer, output);
      if (!failure.empty()) return failure;
      records[i].stored_length = static_cast<std::uint32_t>(entries[i].size);
      records[i].compressed = entries[i].from_original ? entries[i].compressed_flag : 0;
    } else {
      if (!writer.put(data->bytes.get(), data->length)) return write_failure(output);
      records[i].stored_length = static_cast<std::uint32_t>(data->length);
      records[i].compressed = data->compressed_flag;
    }
    data.reset();
    run.release(i);
    std::uint8_t* record = head.data() + archive_header_size + i * archive_entry_size;
    std::memcpy(record + entry_unused_offset, entries[i].unused.data(), entry_unused_size);
    store_archive_entry(record, records[i]);
  }
  *at = entries.size();
  if (std::string failure = copy_trailer(run.plan, writer, output); !failure.empty())
    return failure;
  if (!writer.flush()) return write_failure(output);
  return {};
}

// The workers stopped and joined however the writer leaves, a failed
// allocation included, before the pool they share goes.
struct workers_joined {
  pack_pool& pool;
  std::vector<worker_thread>& threads;
  ~workers_joined() {
    {
      std::lock_guard<std::mutex> held(pool.lock);
      pool.stopping = true;
      pool.changed.notify_all();
    }
    for (worker_thread& thread : threads) join_worker_thread(thread);
  }
};

// Writes the whole archive into the staged file; *at is the entry being
// written (entries.size() outside them), for the line of a failed
// allocation, which is thrown on to the caller.
std::string write_staged_archive(const pack_plan& plan, const std::string& output, int level,
                                 unsigned workers, staged_output& staged, std::size_t* at) {
  std::vector<std::uint8_t> head(archive_header_size + plan.entries.size() * archive_entry_size);
  std::memcpy(head.data(), plan.header_unused.data(), header_unused_size);
  store_archive_header(head.data(), {static_cast<std::uint32_t>(plan.entries.size())});

  pack_run run{plan, level, nullptr, nullptr};
  pack_pool pool;
  std::vector<pack_worker> shares;
  std::vector<worker_thread> threads;
  const workers_joined joined{pool, threads};
  if (workers > 0 && plan.entries.size() > 1) {
    pool.plan = &plan;
    pool.level = level;
    pool.results.resize(plan.entries.size());
    pool.out_of_memory.resize(plan.entries.size());
    shares.resize(workers);
    for (pack_worker& share : shares) {
      share.pool = &pool;
      share.compressor = open_zlib_compressor(level);
    }
    return_large_blocks_at_once();
    for (pack_worker& share : shares) {
      worker_thread thread;
      if (!start_worker_thread(thread, run_pack_worker, &share, worker_stack)) break;
      threads.push_back(thread);
    }
    if (!threads.empty()) run.pool = &pool;
  }
  if (run.pool == nullptr) run.own_compressor = open_zlib_compressor(level);

  sequential_writer writer{&staged, head.size(), {}};
  writer.pending.reserve(write_block);
  std::string failure = write_body(run, writer, head, output, at);
  if (failure.empty() && !write_staged_at(staged, 0, head.data(), head.size())) {
    failure = write_failure(output);
  }
  return failure;
}

}  // namespace

unsigned pack_worker_count() {
  const unsigned processors = usable_processor_count();
  if (processors < 2 || memory_is_capped()) return 0;
  return processors < max_pack_workers ? processors : max_pack_workers;
}

int write_packed_archive(const pack_plan& plan, const std::string& output, int level,
                         unsigned workers) {
  staged_output staged;
  if (!create_staged_output(output, &staged)) {
    return report_run_end("Could not open %s (%s)\n", printable_name(staged.path.c_str()).c_str(),
                          std::strerror(errno));
  }
  std::string failure;
  std::size_t at = plan.entries.size();
  try {
    failure = write_staged_archive(plan, output, level, workers, staged, &at);
  } catch (const std::bad_alloc&) {
    failure = out_of_memory_line(at < plan.entries.size() ? plan.entries[at].path : output);
  }
  if (failure.empty() && !commit_staged_output(staged, output)) failure = write_failure(output);
  if (!failure.empty()) {
    discard_staged_output(staged);
    return report_run_end("%s", failure.c_str());
  }
  return status_ok;
}
