#pragma once
// Numbered items (0, 1, ...) prepared ahead of a loop by worker threads and
// handed to the loop strictly in index order, whatever order the workers
// finish in. Workers claim items in order, at most `window` beyond the one
// the loop needs next, and each item prepared holds one charge of the
// pipeline's memory budget (pipeline/memory_budget.h), taken as preparing
// allocates: a take that does not fit waits, and the loop's next item goes
// ahead, so the run never waits on itself. An item whose preparing failed
// (an allocation, most likely) is handed to the loop to prepare alone, with
// every worker idle and nothing prepared beyond it kept, as a run on one
// thread would meet it. What an item is, how it is claimed and prepared, is
// the caller's, through the hooks; this holds the threads, the order, the
// waits, stopping and failures.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "pipeline/memory_budget.h"

// The caller's side. The hooks are called with context. Slots: the caller
// keeps what an item holds at index % window, which no two items in flight
// share.
struct pipeline_hooks {
  void* context = nullptr;
  // Under the pipeline's lock: claims up to `most` items from first on
  // (most is at least 1) for a worker, or first alone for the loop itself
  // (by_loop) when no worker will prepare it; returns how many. *cut is
  // set when item first + count can be claimed by no worker for now (the
  // items end there, or it could not be had): workers claim nothing from
  // there on until the loop has claimed it. A worker's claim must not
  // throw; what the loop's throws reaches the loop.
  std::uint32_t (*claim)(void* context, std::uint32_t first, std::uint32_t most, bool by_loop,
                         bool* cut) = nullptr;
  // Off the lock, on worker `worker` (0 to workers - 1): prepares a claimed
  // item with its charge, into its slot. False, or a throw, when preparing
  // failed: the slot is then dropped and the loop prepares the item alone.
  // Only the first item of a claim waits for memory; the charges of the
  // others take at once.
  bool (*prepare)(void* context, unsigned worker, std::uint32_t index,
                  memory_charge& charge) = nullptr;
  // Under the lock: the prepared item at index is the loop's now, with its
  // charge; nth counts the items handed by one take_from_pipeline, from 0.
  void (*hand)(void* context, std::uint32_t index, std::uint32_t nth,
               shared_charge charge) = nullptr;
  // What the item's slot holds goes: under the lock, or off it by the worker
  // whose preparing failed, before its slot is published, or with no worker
  // left.
  void (*drop)(void* context, std::uint32_t index) = nullptr;
};

struct pipeline_plan {
  pipeline_hooks hooks;
  unsigned workers = 0;
  std::uint32_t items = 0;               // claims stay below
  std::uint32_t window = 0;              // claims stay below the loop's next item + window
  std::uint32_t most_claimed = 1;        // items a worker claims at once, at most
  std::size_t budget_bytes = 0;          // what the items prepared and not yet let go of hold
  std::size_t budget_blocks = SIZE_MAX;  // the blocks they may hold of a pool, at most
  std::size_t stack_bytes = 0;           // each worker's stack
};

struct ordered_pipeline;
struct ordered_pipeline_deleter {
  void operator()(ordered_pipeline* pipeline) const;  // stops it first, if not stopped yet
};
using ordered_pipeline_ptr = std::unique_ptr<ordered_pipeline, ordered_pipeline_deleter>;

// The pipeline, its budget and its slots, with no worker yet: null when
// there is no room for them. The caller may charge what it holds beside the
// items to the budget before any worker runs.
ordered_pipeline_ptr make_ordered_pipeline(const pipeline_plan& plan);

// The budget the items' charges are charges of, for what the caller holds
// beside them.
memory_budget& pipeline_budget(ordered_pipeline& pipeline);

// Starts up to plan.workers workers, each through start_worker_thread
// (pipeline/worker_thread.h); a worker that cannot start leaves its share to
// the others. False when not one could: the caller's loop then goes on
// alone, as on one processor, and drops the pipeline. Nothing is thrown.
bool start_pipeline_workers(ordered_pipeline& pipeline);

// What the loop gets for item index.
enum class pipeline_take {
  ready,  // count prepared items from index on were handed, in order
  alone,  // the loop prepares index itself, with charge, nothing else in flight
          // when a worker failed on it; its slot holds what was claimed
  none,   // nobody could claim index (claim gave 0 for the loop)
};
struct pipeline_handed {
  pipeline_take what = pipeline_take::none;
  std::uint32_t count = 0;
  shared_charge charge;
};

// Item index, once every item before it has been handed and taken in. A
// take after an item handed alone lets the idle workers go on.
pipeline_handed take_from_pipeline(ordered_pipeline& pipeline, std::uint32_t index);

// Stops the workers (a take waiting for memory gives up), joins them and
// drops every slot still filled; the budget stays until the pipeline goes.
void stop_ordered_pipeline(ordered_pipeline& pipeline);
