// The pipeline's contract: items handed in index order whatever order the
// workers finish in, a failure ahead handed to the loop with nothing else in
// flight, a stop with items in flight giving every charge back, and the
// loop going on alone when no worker can start.

#include "pipeline/ordered_pipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <set>
#include <vector>

namespace {

constexpr std::size_t mib = 1u << 20;

// Items whose value is a function of the index, so that an item handed in
// another's place shows.
std::uint64_t value_of(std::uint32_t index) { return index * 2654435761u + 17; }

struct test_work {
  std::uint32_t window = 0;
  std::uint32_t fail_at = UINT32_MAX;   // prepare gives false there, the first time
  std::uint32_t throw_at = UINT32_MAX;  // prepare throws there, the first time
  std::uint32_t cut_at = UINT32_MAX;    // no worker can claim it: only the loop
  std::size_t bytes_each = 0;           // taken from the budget by each item
  bool hold_first = false;              // item 0 finishes only after items 1 to 3
  std::uint32_t items = 0;
  bool cut_made = false;

  std::vector<std::uint64_t> slots;
  std::vector<std::uint64_t> ready;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::uint32_t> finished;  // in the order the workers finished
  std::atomic<int> preparing{0};
  std::atomic<int> live{0};  // prepared, neither handed nor dropped
  std::set<std::uint32_t> failed_once;

  pipeline_plan plan(unsigned workers, std::uint32_t most_claimed, std::size_t budget) {
    slots.assign(window, 0);
    ready.assign(window, 0);
    pipeline_plan made;
    made.hooks = {this, claim, prepare, hand, drop};
    made.workers = workers;
    made.items = items;
    made.window = window;
    made.most_claimed = most_claimed;
    made.budget_bytes = budget;
    made.stack_bytes = 256 << 10;
    return made;
  }

  static std::uint32_t claim(void* context, std::uint32_t first, std::uint32_t most, bool by_loop,
                             bool* cut) {
    auto& work = *static_cast<test_work*>(context);
    std::uint32_t count = 0;
    while (count < most && first + count < work.items) {
      // The first claim to reach cut_at cannot have it (a worker's); the
      // next (the loop's, once the workers stopped there) can.
      if (first + count == work.cut_at && !work.cut_made) {
        EXPECT_FALSE(by_loop) << "the loop claimed it before any worker reached it";
        work.cut_made = true;
        *cut = true;
        break;
      }
      ++count;
    }
    if (first + count >= work.items) *cut = true;
    return count;
  }

  static bool prepare(void* context, unsigned, std::uint32_t index, memory_charge& charge) {
    auto& work = *static_cast<test_work*>(context);
    struct busy {
      std::atomic<int>& count;
      explicit busy(std::atomic<int>& c) : count(c) { ++count; }
      ~busy() { --count; }
    } counted(work.preparing);
    if (work.bytes_each > 0 && !take_memory(charge, work.bytes_each)) return false;
    {
      std::unique_lock<std::mutex> lock(work.mutex);
      if (index == work.fail_at && work.failed_once.insert(index).second) return false;
      if (index == work.throw_at && work.failed_once.insert(index).second) throw std::bad_alloc();
      if (index == 0 && work.hold_first) {
        // Bounded, so that a pipeline that runs one item at a time fails
        // the test instead of hanging it.
        work.changed.wait_for(lock, std::chrono::seconds(5),
                              [&] { return work.finished.size() >= 3; });
      }
      work.finished.push_back(index);
    }
    work.changed.notify_all();
    work.slots[index % work.window] = value_of(index);
    ++work.live;
    return true;
  }

  static void hand(void* context, std::uint32_t index, std::uint32_t nth, shared_charge) {
    auto& work = *static_cast<test_work*>(context);
    work.ready[nth] = work.slots[index % work.window];
    work.slots[index % work.window] = 0;
    --work.live;
  }

  static void drop(void* context, std::uint32_t index) {
    auto& work = *static_cast<test_work*>(context);
    if (work.slots[index % work.window] != 0) --work.live;
    work.slots[index % work.window] = 0;
  }
};

// Takes every item in order, as a loop does; what it met at each index.
struct taken_items {
  std::vector<std::uint64_t> values;
  std::vector<std::uint32_t> alone;  // indexes handed to the loop to prepare
  std::vector<int> busy_when_alone;  // workers preparing then
  std::vector<int> live_when_alone;  // items prepared and kept then
};

taken_items take_all(ordered_pipeline& pipeline, test_work& work) {
  taken_items taken;
  for (std::uint32_t index = 0; index < work.items;) {
    pipeline_handed handed = take_from_pipeline(pipeline, index);
    if (handed.what == pipeline_take::ready) {
      EXPECT_GE(handed.count, 1u);
      for (std::uint32_t i = 0; i < handed.count; ++i) taken.values.push_back(work.ready[i]);
      index += handed.count;
    } else if (handed.what == pipeline_take::alone) {
      EXPECT_NE(handed.charge, nullptr);
      taken.alone.push_back(index);
      taken.busy_when_alone.push_back(work.preparing.load());
      taken.live_when_alone.push_back(work.live.load());
      taken.values.push_back(value_of(index));  // the loop prepares it
      ++index;
    } else {
      ADD_FAILURE() << "nothing for item " << index;
      break;
    }
  }
  return taken;
}

std::vector<std::uint64_t> every_value(std::uint32_t items) {
  std::vector<std::uint64_t> values;
  for (std::uint32_t i = 0; i < items; ++i) values.push_back(value_of(i));
  return values;
}

TEST(OrderedPipeline, HandsEveryItemOnceInIndexOrder) {
  struct row {
    const char* fault;  // what a pipeline that fails the row does wrong
    unsigned workers;
    std::uint32_t window;
    std::uint32_t most_claimed;
    std::size_t bytes_each;  // of a budget of 8 MiB
    std::uint32_t cut_at;
  };
  const row rows[] = {
      {"one worker's items out of order or lost", 1, 4, 1, 0, UINT32_MAX},
      {"items of several workers handed as they finish, not in order", 4, 16, 1, 0, UINT32_MAX},
      {"a claim of several items handed partly, or a slot shared within the window", 3, 8, 5, 0,
       UINT32_MAX},
      {"the run waits on itself when each item takes half the budget", 4, 16, 1, 4 * mib,
       UINT32_MAX},
      {"the run waits on itself when each item takes more than the budget", 4, 16, 1, 9 * mib,
       UINT32_MAX},
      {"an item no worker could claim not handed to the loop, or the workers not going on after", 4,
       16, 3, 0, 37},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.fault);
    test_work work;
    work.items = 300;
    work.window = r.window;
    work.bytes_each = r.bytes_each;
    work.cut_at = r.cut_at;
    ordered_pipeline_ptr pipeline =
        make_ordered_pipeline(work.plan(r.workers, r.most_claimed, 8 * mib));
    ASSERT_NE(pipeline, nullptr);
    ASSERT_TRUE(start_pipeline_workers(*pipeline));
    const taken_items taken = take_all(*pipeline, work);
    EXPECT_EQ(taken.values, every_value(work.items));
    if (r.cut_at != UINT32_MAX) {
      EXPECT_EQ(taken.alone, std::vector<std::uint32_t>{r.cut_at});
    } else {
      EXPECT_TRUE(taken.alone.empty());
    }
  }
}

TEST(OrderedPipeline, AnItemFinishedLaterIsStillHandedFirst) {
  test_work work;
  work.items = 20;
  work.window = 16;
  work.hold_first = true;
  ordered_pipeline_ptr pipeline = make_ordered_pipeline(work.plan(4, 1, 8 * mib));
  ASSERT_NE(pipeline, nullptr);
  ASSERT_TRUE(start_pipeline_workers(*pipeline));
  const taken_items taken = take_all(*pipeline, work);
  EXPECT_EQ(taken.values, every_value(work.items));
  pipeline.reset();
  ASSERT_GE(work.finished.size(), 4u);
  EXPECT_NE(work.finished[0], 0u) << "item 0 was meant to finish after others";
}

TEST(OrderedPipeline, AFailureAheadIsTheLoopsAloneWithNothingElseInFlight) {
  struct row {
    const char* fault;
    std::uint32_t fail_at;
    std::uint32_t throw_at;
  };
  const row rows[] = {
      {"an item whose preparing failed handed as prepared, or beside later ones", 9, UINT32_MAX},
      {"a throw while preparing lost or let through", UINT32_MAX, 9},
      {"a failure on the very first item", 0, UINT32_MAX},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.fault);
    test_work work;
    work.items = 120;
    work.window = 32;
    work.fail_at = r.fail_at;
    work.throw_at = r.throw_at;
    ordered_pipeline_ptr pipeline = make_ordered_pipeline(work.plan(4, 2, 8 * mib));
    ASSERT_NE(pipeline, nullptr);
    ASSERT_TRUE(start_pipeline_workers(*pipeline));
    const taken_items taken = take_all(*pipeline, work);
    EXPECT_EQ(taken.values, every_value(work.items));
    const std::uint32_t failing = std::min(r.fail_at, r.throw_at);
    EXPECT_EQ(taken.alone, std::vector<std::uint32_t>{failing});
    EXPECT_EQ(taken.busy_when_alone, std::vector<int>{0}) << "a worker still preparing";
    EXPECT_EQ(taken.live_when_alone, std::vector<int>{0}) << "items beyond it kept";
  }
}

TEST(OrderedPipeline, AStopWithItemsInFlightGivesEveryChargeBack) {
  for (const std::size_t bytes_each : {std::size_t{0}, 3 * mib, 20 * mib}) {
    SCOPED_TRACE(bytes_each);
    test_work work;
    work.items = 1000;
    work.window = 64;
    work.bytes_each = bytes_each;
    ordered_pipeline_ptr pipeline = make_ordered_pipeline(work.plan(4, 1, 10 * mib));
    ASSERT_NE(pipeline, nullptr);
    ASSERT_TRUE(start_pipeline_workers(*pipeline));
    {
      // The loop takes the first items and lets go of them, while the
      // workers prepare and wait for memory beyond.
      pipeline_handed handed = take_from_pipeline(*pipeline, 0);
      ASSERT_EQ(handed.what, pipeline_take::ready);
    }
    stop_ordered_pipeline(*pipeline);
    EXPECT_EQ(work.preparing.load(), 0);
    EXPECT_EQ(work.live.load(), 0) << "an item prepared and never dropped";
    memory_budget& budget = pipeline_budget(*pipeline);
    std::lock_guard<std::mutex> lock(budget.mutex);
    EXPECT_EQ(budget.held, 0u);
    EXPECT_EQ(budget.earlier, 0u);
  }
}

TEST(OrderedPipeline, NoWorkerStartedLeavesTheLoopAlone) {
  test_work work;
  work.items = 10;
  work.window = 8;
  pipeline_plan plan = work.plan(3, 1, 8 * mib);
  // No thread can have a stack this large: not one worker starts.
  plan.stack_bytes = std::size_t{1} << 46;
  ordered_pipeline_ptr pipeline = make_ordered_pipeline(plan);
  ASSERT_NE(pipeline, nullptr);
  EXPECT_FALSE(start_pipeline_workers(*pipeline));
  EXPECT_EQ(work.live.load(), 0);
  // Without workers there is no pipeline at all.
  EXPECT_EQ(make_ordered_pipeline(work.plan(0, 1, 8 * mib)), nullptr);
}

}  // namespace
