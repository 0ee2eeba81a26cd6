#include "pack/pack_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "files/file_io.h"
#include "names/byte_order.h"
#include "names/printable_name.h"
#include "pack/prepare_pack_entry.h"
#include "pack/staged_output.h"
#include "pack/walked_file.h"
#include "pipeline/ordered_pipeline.h"
#include "platform/memory_limits.h"
#include "run_end/run_report.h"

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
  // File position of the first byte in pending, not of the next byte put.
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
      // The gathered bytes come before this block in the archive, so they must be written before
      // offset moves on.
      if (!flush()) return false;
      if (!write_staged_at(*file, offset, data, count)) return false;
      offset += count;
      return true;
    }
    // Pending never outgrows one block: with 1,000,000 bytes gathered, 100,000 more would pass
    // 1,048,576, so the 1,000,000 are written first.
    if (pending.size() + count > write_block && !flush()) return false;
    pending.insert(pending.end(), data, data + count);
    return true;
  }

  // Counts the gathered bytes too, so an offset can be recorded before the bytes before it reach
  // the file.
  std::uint64_t position() const { return offset + pending.size(); }
};

// How far ahead of the writer the workers may prepare: the budget bounds
// what they hold, and a window any narrower leaves them idle behind one
// entry that takes long to compress (bench/README.md, Packing). The slots
// cost a few dozen bytes an entry.
constexpr std::uint32_t most_entries_ahead = 1u << 16;

// One entry prepared, with what it holds of the budget (null without
// workers), until it is written.
struct taken_entry {
  std::unique_ptr<prepared_data> data;
  shared_charge charge;
};

// The entries prepared ahead of the writer, by the workers, each with a
// compressor of its own, made before the workers start so that a failed
// allocation there is the writer's to say.
struct pack_pool {
  // First, so that its budget outlives every charge; stopped before the
  // rest goes, since the workers use it.
  ordered_pipeline_ptr pipeline;
  const pack_plan* plan = nullptr;
  std::uint32_t window = 0;
  std::vector<zlib_compressor_ptr> compressors;       // one per worker
  std::vector<std::unique_ptr<prepared_data>> slots;  // entry index at index % window
  std::vector<taken_entry> ready;  // handed to the writer in a row, the first not yet taken
  std::size_t ready_taken = 0;
  std::size_t ready_count = 0;

  ~pack_pool() {
    if (pipeline != nullptr) stop_ordered_pipeline(*pipeline);
  }
};

std::uint32_t claim_pack_entry(void* context, std::uint32_t first, std::uint32_t, bool, bool* cut) {
  const auto& pool = *static_cast<pack_pool*>(context);
  if (first >= pool.plan->entries.size()) {
    *cut = true;
    return 0;
  }
  return 1;
}

bool prepare_pack_slot(void* context, unsigned worker, std::uint32_t index, memory_charge& charge) {
  auto& pool = *static_cast<pack_pool*>(context);
  const pack_entry& entry = pool.plan->entries[index];
  // What the entry will hold, had before it is read: the writer's next
  // entry always goes ahead.
  if (!take_memory(charge, static_cast<std::size_t>(prepared_data_charge(entry)))) return false;
  auto result = std::make_unique<prepared_data>();
  prepare_pack_entry(entry, *pool.compressors[worker], result.get());
  pool.slots[index % pool.window] = std::move(result);
  return true;
}

void hand_pack_slot(void* context, std::uint32_t index, std::uint32_t nth, shared_charge charge) {
  auto& pool = *static_cast<pack_pool*>(context);
  pool.ready[nth] = {std::move(pool.slots[index % pool.window]), std::move(charge)};
}

void drop_pack_slot(void* context, std::uint32_t index) {
  auto& pool = *static_cast<pack_pool*>(context);
  pool.slots[index % pool.window].reset();
}

// The writer's side of one run, with or without workers.
struct pack_run {
  const pack_plan& plan;
  int level;
  pack_pool* pool = nullptr;           // null: the writer prepares each entry itself
  zlib_compressor_ptr own_compressor;  // for the writer's own preparing
  write_back_tally* tally = nullptr;   // counts the texture copies that changed containers

  // Entry index prepared, by the workers or, without them or where their
  // preparing failed, by the writer alone, as on one processor.
  taken_entry take(std::size_t index) {
    shared_charge charge;
    if (pool != nullptr) {
      if (pool->ready_taken < pool->ready_count) return std::move(pool->ready[pool->ready_taken++]);
      pipeline_handed handed =
          take_from_pipeline(*pool->pipeline, static_cast<std::uint32_t>(index));
      if (handed.what == pipeline_take::ready) {
        pool->ready_taken = 1;
        pool->ready_count = handed.count;
        return std::move(pool->ready[0]);
      }
      charge = std::move(handed.charge);
      // The writer's entry: it goes ahead, every earlier one written.
      if (charge != nullptr) {
        take_memory(*charge, static_cast<std::size_t>(prepared_data_charge(plan.entries[index])));
      }
    }
    if (own_compressor == nullptr) own_compressor = open_zlib_compressor(level);
    auto result = std::make_unique<prepared_data>();
    prepare_pack_entry(plan.entries[index], *own_compressor, result.get());
    return {std::move(result), std::move(charge)};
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
    taken_entry taken = run.take(i);
    std::unique_ptr<prepared_data>& data = taken.data;
    if (!data->failure.empty()) return data->failure;
    if (!data->warning.empty()) warn("%s", data->warning.c_str());
    if (data->texture_changed && run.tally != nullptr) {
      ++run.tally->written_back;
      run.tally->encoded += data->texture_counts.encoded;
      run.tally->largest_level += data->texture_counts.largest_level;
      run.tally->kept_alpha += data->texture_counts.kept_alpha;
    }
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
    taken = taken_entry{};  // given back to the budget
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

// Writes the whole archive into the staged file; *at is the entry being
// written (entries.size() outside them), for the line of a failed
// allocation, which is thrown on to the caller.
std::string write_staged_archive(const pack_plan& plan, const std::string& output, int level,
                                 unsigned workers, staged_output& staged, std::size_t* at,
                                 write_back_tally* tally) {
  std::vector<std::uint8_t> head(archive_header_size + plan.entries.size() * archive_entry_size);
  std::memcpy(head.data(), plan.header_unused.data(), header_unused_size);
  store_archive_header(head.data(), {static_cast<std::uint32_t>(plan.entries.size())});

  pack_run run{plan, level, nullptr, nullptr, tally};
  // Stopped however the writer leaves, a failed allocation included.
  pack_pool pool;
  if (workers > 0 && plan.entries.size() > 1) {
    pool.plan = &plan;
    pool.window =
        static_cast<std::uint32_t>(std::min<std::size_t>(plan.entries.size(), most_entries_ahead));
    pool.slots.resize(pool.window);
    pool.ready.resize(pool.window);
    pool.compressors.resize(workers);
    for (zlib_compressor_ptr& compressor : pool.compressors) {
      compressor = open_zlib_compressor(level);
    }
    return_large_blocks_at_once();
    pipeline_plan pipeline;
    pipeline.hooks = {&pool, claim_pack_entry, prepare_pack_slot, hand_pack_slot, drop_pack_slot};
    pipeline.workers = workers;
    pipeline.items = static_cast<std::uint32_t>(plan.entries.size());
    pipeline.window = pool.window;
    pipeline.budget_bytes = pack_memory_budget;
    pipeline.stack_bytes = worker_stack;
    pool.pipeline = make_ordered_pipeline(pipeline);
    if (pool.pipeline != nullptr && start_pipeline_workers(*pool.pipeline)) run.pool = &pool;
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

int write_packed_archive(const pack_plan& plan, const std::string& output, int level,
                         unsigned workers, write_back_tally* tally) {
  staged_output staged;
  if (!create_staged_output(output, &staged)) {
    return report_run_end("Could not open %s (%s)\n", printable_name(staged.path.c_str()).c_str(),
                          std::strerror(errno));
  }
  std::string failure;
  std::size_t at = plan.entries.size();
  try {
    failure = write_staged_archive(plan, output, level, workers, staged, &at, tally);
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
