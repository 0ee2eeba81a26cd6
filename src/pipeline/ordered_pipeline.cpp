#include "pipeline/ordered_pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "pipeline/worker_thread.h"

namespace {

struct slot_state {
  bool filled = false;
  bool failed = false;  // preparing failed: the loop prepares it alone
  std::uint32_t index = 0;
  shared_charge charge;
};

// A worker's own: its number and room for one claim's charges, had before
// it starts, so that storing them allocates nothing.
struct worker_share {
  ordered_pipeline* pipeline = nullptr;
  unsigned number = 0;
  std::vector<shared_charge> charges;
  std::vector<char> failed;
};

}  // namespace

struct ordered_pipeline {
  pipeline_plan plan;
  // First, so that it outlives every charge.
  std::unique_ptr<memory_budget> budget;

  std::mutex mutex;
  std::condition_variable work_wanted;  // a worker may claim, or the pipeline stops
  std::condition_variable loop_wanted;  // the loop's item is ready, or the workers are idle
  std::uint32_t next_claim = 0;         // the next item a worker takes
  std::uint32_t limit = 0;              // nothing from here on is claimed
  std::uint32_t next_needed = 0;        // the item the loop waits for
  unsigned running = 0;                 // workers started
  bool launched = false;                // every worker started: claims may begin
  unsigned preparing = 0;               // workers preparing items now
  bool paused = false;                  // the loop prepares an item alone
  bool stopping = false;
  bool stopped = false;
  std::vector<slot_state> slots;  // item index at index % window
  std::vector<worker_share> shares;
  std::vector<worker_thread> threads;
};

namespace {

bool claimable(const ordered_pipeline& pipeline) {
  // No worker claims before the last has started: a thread's stack is a
  // mapping, and mapping it takes the address-space lock the others'
  // page faults would wait on.
  if (!pipeline.launched) return false;
  if (pipeline.paused || pipeline.stopping) return false;
  if (pipeline.next_claim >= pipeline.limit) return false;
  return pipeline.next_claim < pipeline.next_needed + pipeline.plan.window;
}

void work(worker_share& share) {
  ordered_pipeline& pipeline = *share.pipeline;
  const pipeline_hooks& hooks = pipeline.plan.hooks;
  std::unique_lock<std::mutex> lock(pipeline.mutex);
  for (;;) {
    pipeline.work_wanted.wait(lock, [&] { return pipeline.stopping || claimable(pipeline); });
    if (pipeline.stopping) return;
    const std::uint32_t first = pipeline.next_claim;
    const std::uint32_t most = std::min({pipeline.plan.most_claimed, pipeline.limit - first,
                                         pipeline.next_needed + pipeline.plan.window - first});
    bool cut = false;
    const std::uint32_t count = hooks.claim(hooks.context, first, most, false, &cut);
    pipeline.next_claim = first + count;
    if (cut) {
      pipeline.limit = pipeline.next_claim;
      pipeline.loop_wanted.notify_one();  // the loop may be waiting for it
    }
    if (count == 0) continue;
    // A worker that claims wakes one more while there is more to claim, and
    // one that puts back its items another: waking them all for every item
    // costs more than small items take to prepare. The loop's take wakes
    // them all once a take, as it moves the window on, and one more when it
    // has taken the items ready in a row.
    if (claimable(pipeline)) pipeline.work_wanted.notify_one();
    ++pipeline.preparing;
    lock.unlock();
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint32_t index = first + i;
      bool prepared = false;
      try {
        share.charges[i] = charge_entry(*pipeline.budget, index);
        share.charges[i]->waits = i == 0;
        prepared = hooks.prepare(hooks.context, share.number, index, *share.charges[i]);
      } catch (...) {
        // An allocation failure, most likely, or the takes interrupted for
        // a pause or a stop: not reported here; the loop prepares the item
        // again alone and meets what the one-thread run meets.
      }
      if (!prepared) {
        hooks.drop(hooks.context, index);
        share.charges[i].reset();
      }
      share.failed[i] = !prepared;
    }
    lock.lock();
    --pipeline.preparing;
    bool awaited = false;
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint32_t index = first + i;
      slot_state& place = pipeline.slots[index % pipeline.plan.window];
      place.filled = true;
      place.failed = share.failed[i] != 0;
      place.index = index;
      place.charge = std::move(share.charges[i]);
      awaited = awaited || index == pipeline.next_needed;
    }
    if (awaited || (pipeline.paused && pipeline.preparing == 0)) {
      pipeline.loop_wanted.notify_one();
    }
    if (claimable(pipeline)) pipeline.work_wanted.notify_one();
  }
}

void run_worker(void* share) { work(*static_cast<worker_share*>(share)); }

}  // namespace

ordered_pipeline_ptr make_ordered_pipeline(const pipeline_plan& plan) {
  if (plan.workers == 0 || plan.window == 0 || plan.most_claimed == 0) return nullptr;
  ordered_pipeline_ptr pipeline;
  try {
    pipeline.reset(new ordered_pipeline);
    pipeline->plan = plan;
    pipeline->budget = std::make_unique<memory_budget>(plan.budget_bytes, plan.budget_blocks);
    pipeline->limit = plan.items;
    pipeline->slots.resize(plan.window);
    pipeline->shares.resize(plan.workers);
    for (unsigned i = 0; i < plan.workers; ++i) {
      worker_share& share = pipeline->shares[i];
      share.pipeline = pipeline.get();
      share.number = i;
      share.charges.resize(plan.most_claimed);
      share.failed.resize(plan.most_claimed);
    }
    pipeline->threads.reserve(plan.workers);
  } catch (...) {
    // No room for the pipeline itself: the loop goes on alone, as on one
    // processor, where the run needs none of this.
    return nullptr;
  }
  return pipeline;
}

bool start_pipeline_workers(ordered_pipeline& pipeline) {
  const pipeline_plan& plan = pipeline.plan;
  // A worker that could not start (no thread, or no room to report a
  // fault from) leaves its share to the others, or to the loop alone.
  const unsigned started = start_worker_threads(
      pipeline.threads, plan.workers, run_worker,
      [&](unsigned i) { return static_cast<void*>(&pipeline.shares[i]); }, plan.stack_bytes);
  {
    std::lock_guard<std::mutex> lock(pipeline.mutex);
    pipeline.running = started;
    pipeline.launched = true;
  }
  pipeline.work_wanted.notify_all();
  return started > 0;
}

memory_budget& pipeline_budget(ordered_pipeline& pipeline) { return *pipeline.budget; }

pipeline_handed take_from_pipeline(ordered_pipeline& pipeline, std::uint32_t index) {
  const pipeline_hooks& hooks = pipeline.plan.hooks;
  const std::uint32_t window = pipeline.plan.window;
  std::unique_lock<std::mutex> lock(pipeline.mutex);
  pipeline.next_needed = index;
  set_loop_entry(*pipeline.budget, index);
  if (pipeline.paused) {
    pipeline.paused = false;
    interrupt_takes(*pipeline.budget, false);
  }
  // The window now reaches further, or a pause is over: every waiting
  // worker may find an item to claim.
  pipeline.work_wanted.notify_all();
  slot_state& wanted = pipeline.slots[index % window];
  pipeline.loop_wanted.wait(lock, [&] {
    return wanted.filled ||
           (pipeline.next_claim == index && (index >= pipeline.limit || pipeline.running == 0));
  });

  if (!wanted.filled) {
    // Nothing will come: the items end here, the item could not be had by
    // a worker, or no worker is left. The loop claims it itself.
    bool cut = false;
    if (hooks.claim(hooks.context, index, 1, true, &cut) == 0) return {};
    pipeline.next_claim = index + 1;
    pipeline.limit = pipeline.plan.items;
    return {pipeline_take::alone, 0, charge_entry(*pipeline.budget, index)};
  }

  if (wanted.failed) {
    // The one-thread run prepares this item with nothing else in flight:
    // the workers finish what they hold, a take waiting for memory gives
    // up at once, and everything prepared beyond the item is dropped and
    // claimed again later.
    pipeline.paused = true;
    interrupt_takes(*pipeline.budget, true);
    pipeline.loop_wanted.wait(lock, [&] { return pipeline.preparing == 0; });
    for (std::uint32_t later = index + 1; later < pipeline.next_claim; ++later) {
      slot_state& dropped = pipeline.slots[later % window];
      if (!dropped.filled) continue;
      dropped.filled = false;
      hooks.drop(hooks.context, later);
      dropped.charge.reset();
    }
    wanted.filled = false;
    wanted.charge.reset();
    pipeline.next_claim = index + 1;
    return {pipeline_take::alone, 0, charge_entry(*pipeline.budget, index)};
  }

  // Every item ready in a row is handed under this one lock, so that small
  // items do not cost the loop a wait and a wake-up each. They are the
  // loop's now: its next item goes beyond the budget only once they are
  // let go of.
  std::uint32_t count = 0;
  for (std::uint32_t next = index; count < window; ++next, ++count) {
    slot_state& place = pipeline.slots[next % window];
    if (!place.filled || place.failed || next >= pipeline.next_claim) break;
    place.filled = false;
    if (place.charge != nullptr) hand_charge_to_loop(*place.charge);
    hooks.hand(hooks.context, next, count, std::move(place.charge));
    place.charge.reset();
  }
  pipeline.next_needed = index + count;
  set_loop_entry(*pipeline.budget, pipeline.next_needed);
  lock.unlock();
  pipeline.work_wanted.notify_one();
  return {pipeline_take::ready, count, nullptr};
}

void stop_ordered_pipeline(ordered_pipeline& pipeline) {
  if (pipeline.stopped) return;
  {
    std::lock_guard<std::mutex> lock(pipeline.mutex);
    pipeline.stopping = true;
  }
  interrupt_takes(*pipeline.budget, true);
  pipeline.work_wanted.notify_all();
  join_worker_threads(pipeline.threads);
  pipeline.running = 0;
  const pipeline_hooks& hooks = pipeline.plan.hooks;
  for (slot_state& place : pipeline.slots) {
    if (!place.filled) continue;
    place.filled = false;
    hooks.drop(hooks.context, place.index);
    place.charge.reset();
  }
  pipeline.stopped = true;
}

void ordered_pipeline_deleter::operator()(ordered_pipeline* pipeline) const {
  stop_ordered_pipeline(*pipeline);
  delete pipeline;
}
