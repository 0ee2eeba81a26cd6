// The budget's accounting: what fits, what waits, the loop's entry going
// ahead, and every charge given back whole, whoever drops it last.

#include "pipeline/memory_budget.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace {

constexpr std::size_t mib = 1u << 20;

TEST(MemoryBudget, ATakeFitsOrWouldWait) {
  struct row {
    const char* fault;     // what a budget that fails the row does wrong
    std::size_t earlier;   // held by an entry the loop has taken (its files in flight)
    std::size_t later;     // held by an entry after the one asking
    std::uint32_t asking;  // the entry asking; the loop needs entry 5 next
    bool waits;            // the asking charge may wait
    std::size_t request;
    bool fits;
  };
  const row rows[] = {
      {"room left refused", 0, 40 * mib, 6, true, 60 * mib, true},
      {"a take past the budget let through", 0, 40 * mib, 6, true, 61 * mib, false},
      {"the loop's entry kept waiting on entries it must come before (the run waits on itself)", 0,
       90 * mib, 5, true, 50 * mib, true},
      {"the loop's entry larger than the budget kept waiting with nothing earlier held", 0, 0, 5,
       true, 500 * mib, true},
      {"two entries larger than the budget held at once: the loop's goes ahead beside an "
       "earlier one still written",
       30 * mib, 0, 5, true, 90 * mib, false},
      {"an earlier entry's files in flight not counted", 60 * mib, 0, 6, true, 50 * mib, false},
      {"a take that must not wait (a small entry claimed behind another) kept waiting", 0,
       100 * mib, 7, false, mib, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.fault);
    memory_budget budget(100 * mib);
    set_loop_entry(budget, 4);
    shared_charge earlier = charge_entry(budget, 4);
    ASSERT_TRUE(take_memory(*earlier, r.earlier));
    hand_charge_to_loop(*earlier);
    set_loop_entry(budget, 5);
    shared_charge later = charge_entry(budget, 9);
    take_memory_now(*later, r.later);
    shared_charge asking = charge_entry(budget, r.asking);
    asking->waits = r.waits;
    EXPECT_EQ(try_take_memory(*asking, r.request), r.fits);
    EXPECT_EQ(asking->bytes, r.fits ? r.request : 0);
    EXPECT_EQ(budget.held, r.earlier + r.later + asking->bytes);
    EXPECT_EQ(budget.earlier, r.earlier);
  }
}

// A take that waits goes on once another entry gives back enough, or once
// the loop moves on to it with nothing earlier held.
TEST(MemoryBudget, AWaitingTakeGoesOnWhenThereIsRoom) {
  struct row {
    const char* fault;
    bool by_giving_back;  // else: the loop takes the entries before it
  };
  const row rows[] = {
      {"a take not woken by memory given back", true},
      {"a take not woken when the loop comes to its entry", false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.fault);
    memory_budget budget(10 * mib);
    shared_charge holder = charge_entry(budget, 1);
    ASSERT_TRUE(take_memory(*holder, 8 * mib));
    shared_charge asking = charge_entry(budget, 2);
    ASSERT_FALSE(try_take_memory(*asking, 4 * mib));
    bool taken = false;
    std::thread waiter([&] { taken = take_memory(*asking, 4 * mib); });
    if (r.by_giving_back) {
      give_back_memory(*holder, 6 * mib);
    } else {
      hand_charge_to_loop(*holder);
      holder.reset();  // its files written
      set_loop_entry(budget, 2);
    }
    waiter.join();
    EXPECT_TRUE(taken);
    EXPECT_EQ(asking->bytes, 4 * mib);
  }
}

// Room goes to the entries in order: while an earlier entry's take waits, a
// later one that would fit is held back (else the room the loop's next
// entries need goes to ones it needs later, and the loop waits), and an
// earlier one still goes.
TEST(MemoryBudget, AWaitingTakeHoldsBackLaterEntriesOnly) {
  memory_budget budget(10 * mib);
  shared_charge holder = charge_entry(budget, 1);
  ASSERT_TRUE(take_memory(*holder, 8 * mib));
  shared_charge waiting = charge_entry(budget, 3);
  bool taken = false;
  std::thread waiter([&] { taken = take_memory(*waiting, 4 * mib); });
  for (;;) {
    std::lock_guard<std::mutex> lock(budget.mutex);
    if (budget.waiting != nullptr) break;
  }
  shared_charge later = charge_entry(budget, 5);
  EXPECT_FALSE(try_take_memory(*later, mib)) << "a later entry took room an earlier one waits for";
  shared_charge earlier = charge_entry(budget, 2);
  EXPECT_TRUE(try_take_memory(*earlier, mib)) << "an earlier entry held back by a later one";
  give_back_memory(*holder, 8 * mib);
  waiter.join();
  EXPECT_TRUE(taken);
  EXPECT_EQ(budget.waiting, nullptr);
  EXPECT_TRUE(try_take_memory(*later, mib));
  EXPECT_EQ(budget.held, 6 * mib);
}

// Every way a charge ends gives back all it held: its last holder (a file
// written on another thread) letting go, a preparing that failed, a take
// interrupted for a pause or a stop, the run going on alone.
TEST(MemoryBudget, EveryChargeIsGivenBackWhole) {
  memory_budget budget(10 * mib);
  set_loop_entry(budget, 0);
  {
    // Handed to the loop, then to two files written on other threads.
    shared_charge charge = charge_entry(budget, 0);
    ASSERT_TRUE(take_memory(*charge, 3 * mib));
    hand_charge_to_loop(*charge);
    shared_charge first_file = charge;
    shared_charge second_file = charge;
    charge.reset();
    std::thread writer([file = std::move(first_file)]() mutable { file.reset(); });
    writer.join();
    EXPECT_EQ(budget.held, 3 * mib) << "given back while a file still holds it";
    second_file.reset();
    EXPECT_EQ(budget.held, 0u);
    EXPECT_EQ(budget.earlier, 0u);
  }
  {
    // A preparing that throws halfway (an allocation failure).
    shared_charge charge = charge_entry(budget, 1);
    try {
      ASSERT_TRUE(take_memory(*charge, 2 * mib));
      throw std::runtime_error("no room");
    } catch (const std::runtime_error&) {
      charge.reset();
    }
    EXPECT_EQ(budget.held, 0u);
  }
  {
    // A take waiting when the pool pauses or stops gives up, taking
    // nothing, and the ones before it go back with their charge.
    shared_charge holder = charge_entry(budget, 2);
    ASSERT_TRUE(take_memory(*holder, 9 * mib));
    shared_charge asking = charge_entry(budget, 3);
    ASSERT_TRUE(take_memory(*asking, mib));
    bool taken = true;
    std::thread waiter([&] { taken = take_memory(*asking, 5 * mib); });
    interrupt_takes(budget, true);
    waiter.join();
    EXPECT_FALSE(taken);
    EXPECT_EQ(asking->bytes, mib);
    holder.reset();
    asking.reset();
    EXPECT_EQ(budget.held, 0u);
    interrupt_takes(budget, false);
  }
  {
    // Going on alone: the loop's entry prepared with a charge of its own
    // after everything before it is gone, even beyond the budget.
    set_loop_entry(budget, 7);
    shared_charge alone = charge_entry(budget, 7);
    EXPECT_TRUE(take_memory(*alone, 30 * mib));
    alone.reset();
    EXPECT_EQ(budget.held, 0u);
  }
  {
    // Bytes moved from an entry to the blocks kept for reuse stay held.
    shared_charge entry = charge_entry(budget, 8);
    shared_charge kept = charge_entry(budget, UINT32_MAX);
    ASSERT_TRUE(take_memory(*entry, 4 * mib));
    move_memory(*entry, *kept, 3 * mib);
    EXPECT_EQ(entry->bytes, mib);
    EXPECT_EQ(kept->bytes, 3 * mib);
    EXPECT_EQ(budget.held, 4 * mib);
    entry.reset();
    kept.reset();
    EXPECT_EQ(budget.held, 0u);
  }
}

}  // namespace
