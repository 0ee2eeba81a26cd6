// The budget's accounting: what fits, what waits, the loop's entry going
// ahead, and every charge given back whole, whoever drops it last.

#include "pipeline/memory_budget.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace {

constexpr std::size_t mib = 1u << 20;

// A take that goes ahead now, or none: what the tables below ask of a take
// without a thread to wait on.
bool take_or_refuse(memory_charge& charge, std::size_t bytes, std::size_t blocks = 0) {
  return take_fits_now(charge, bytes, blocks) && take_memory(charge, bytes, blocks);
}

TEST(MemoryBudget, ATakeFitsOrWouldWait) {
  struct row {
    const char* fault;      // what a budget that fails the row does wrong
    std::size_t earlier;    // held by an entry the loop has taken (its files in flight)
    std::size_t loop_held;  // held by the loop's next entry, 5, gone ahead of the budget
    std::size_t later;      // held by an entry after the one asking
    std::size_t later_blocks;
    std::uint32_t asking;  // the entry asking; the loop needs entry 5 next
    bool waits;            // the asking charge may wait
    std::size_t request;
    std::size_t blocks;
    bool fits;
  };
  const row rows[] = {
      {"room left refused", 0, 0, 40 * mib, 0, 6, true, 60 * mib, 0, true},
      {"a take past the budget let through", 0, 0, 40 * mib, 0, 6, true, 61 * mib, 0, false},
      {"the loop's entry kept waiting on entries it must come before (the run waits on itself)", 0,
       0, 90 * mib, 4, 5, true, 50 * mib, 1, true},
      {"the loop's entry larger than the budget kept waiting with nothing earlier held", 0, 0, 0, 0,
       5, true, 500 * mib, 0, true},
      {"two entries larger than the budget held at once: the loop's goes ahead beside an "
       "earlier one still written",
       30 * mib, 0, 0, 0, 5, true, 90 * mib, 0, false},
      {"an earlier entry's files in flight not counted", 60 * mib, 0, 0, 0, 6, true, 50 * mib, 0,
       false},
      {"a held big entry not counted against what the workers may take (the loop's entry went "
       "ahead beyond the budget and the others fill it again)",
       0, 200 * mib, 0, 0, 6, true, mib, 0, false},
      {"a block lent beyond the pool's count: the pool runs dry while the bytes still fit", 0, 0,
       4 * mib, 4, 6, true, mib, 1, false},
      {"a block refused while the pool has one to lend", 0, 0, 4 * mib, 3, 6, true, mib, 1, true},
      {"a take that must not wait (a small entry claimed behind another) kept waiting", 0, 0,
       100 * mib, 0, 7, false, mib, 0, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.fault);
    memory_budget budget(100 * mib, 4);
    set_loop_entry(budget, 4);
    shared_charge earlier = charge_entry(budget, 4);
    ASSERT_TRUE(take_memory(*earlier, r.earlier));
    hand_charge_to_loop(*earlier);
    set_loop_entry(budget, 5);
    shared_charge loop = charge_entry(budget, 5);
    ASSERT_TRUE(take_memory(*loop, r.loop_held));
    shared_charge later = charge_entry(budget, 9);
    later->waits = false;  // held already, whatever the budget
    ASSERT_TRUE(take_memory(*later, r.later, r.later_blocks));
    later->waits = true;
    shared_charge asking = r.asking == 5 ? loop : charge_entry(budget, r.asking);
    asking->waits = r.waits;
    const std::size_t before = asking->bytes;
    EXPECT_EQ(take_or_refuse(*asking, r.request, r.blocks), r.fits);
    EXPECT_EQ(asking->bytes - before, r.fits ? r.request : 0);
    EXPECT_EQ(budget.held, r.earlier + r.loop_held + r.later + (r.fits ? r.request : 0));
    EXPECT_EQ(budget.blocks_held, r.later_blocks + (r.fits ? r.blocks : 0));
    EXPECT_EQ(budget.earlier, r.earlier);
  }
}

// An entry claimed to be held whole (larger than a block) is left room by
// the entries claimed after it, which would otherwise fill the budget
// while it reads its name, workers starting together.
TEST(MemoryBudget, AnEntryExpectedWholeIsLeftRoomByLaterOnes) {
  memory_budget budget(100 * mib);
  expect_take(budget, 3, 90 * mib);
  shared_charge later = charge_entry(budget, 4);
  EXPECT_FALSE(take_fits_now(*later, 20 * mib)) << "later entries fill the budget before it";
  EXPECT_TRUE(take_fits_now(*later, 10 * mib)) << "the room beside it refused";
  shared_charge earlier = charge_entry(budget, 2);
  EXPECT_TRUE(take_fits_now(*earlier, 20 * mib)) << "an earlier entry held back by a later one";
  shared_charge big = charge_entry(budget, 3);
  ASSERT_TRUE(take_memory(*big, 90 * mib));
  EXPECT_FALSE(take_fits_now(*later, 20 * mib)) << "what it holds not counted";
  big.reset();
  EXPECT_TRUE(take_fits_now(*later, 20 * mib)) << "room still kept for an entry that took it";
  expect_take(budget, 5, 90 * mib);
  set_loop_entry(budget, 6);
  shared_charge after = charge_entry(budget, 7);
  EXPECT_TRUE(take_fits_now(*after, 20 * mib)) << "room kept for an entry the loop moved past";
}

// A take that waits goes on once another entry gives back enough, or once
// the loop moves on to it with nothing earlier held.
TEST(MemoryBudget, AWaitingTakeGoesOnWhenThereIsRoom) {
  enum class room_from { bytes, a_block, the_loop };
  struct row {
    const char* fault;
    room_from room;
  };
  const row rows[] = {
      {"a take not woken by memory given back", room_from::bytes},
      {"a take not woken by a block back in the pool", room_from::a_block},
      {"a take not woken when the loop comes to its entry", room_from::the_loop},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.fault);
    memory_budget budget(10 * mib, 1);
    shared_charge holder = charge_entry(budget, 1);
    ASSERT_TRUE(take_memory(*holder, 8 * mib, 1));
    shared_charge asking = charge_entry(budget, 2);
    const std::size_t bytes = r.room == room_from::a_block ? mib : 4 * mib;
    ASSERT_FALSE(take_or_refuse(*asking, bytes, 1));
    bool taken = false;
    std::thread waiter([&] { taken = take_memory(*asking, bytes, 1); });
    if (r.room == room_from::bytes) {
      give_back_memory(*holder, 6 * mib, 1);
    } else if (r.room == room_from::a_block) {
      give_back_memory(*holder, 0, 1);
    } else {
      hand_charge_to_loop(*holder);
      holder.reset();  // its files written
      set_loop_entry(budget, 2);
    }
    waiter.join();
    EXPECT_TRUE(taken);
    EXPECT_EQ(asking->bytes, bytes);
    EXPECT_EQ(asking->blocks, 1u);
  }
}

// The loop's entry waits while an earlier entry's files are written; the
// room they give back is its, not a later entry's that would fit first.
TEST(MemoryBudget, RoomMadeWhileTheLoopsEntryWaitsIsItsOwn) {
  memory_budget budget(10 * mib);
  set_loop_entry(budget, 1);
  shared_charge written = charge_entry(budget, 1);
  ASSERT_TRUE(take_memory(*written, 6 * mib));
  hand_charge_to_loop(*written);
  set_loop_entry(budget, 2);
  shared_charge loop = charge_entry(budget, 2);
  bool taken = false;
  std::thread waiter([&] { taken = take_memory(*loop, 8 * mib); });
  for (;;) {
    std::lock_guard<std::mutex> lock(budget.mutex);
    if (budget.waiting != nullptr) break;
  }
  shared_charge later = charge_entry(budget, 3);
  EXPECT_FALSE(take_fits_now(*later, 2 * mib)) << "a later entry took the loop's room";
  written.reset();  // its files written
  waiter.join();
  EXPECT_TRUE(taken);
  EXPECT_EQ(budget.held, 8 * mib);
  EXPECT_FALSE(take_fits_now(*later, 3 * mib)) << "the loop's entry not counted once it took";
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
  EXPECT_FALSE(take_or_refuse(*later, mib)) << "a later entry took room an earlier one waits for";
  shared_charge earlier = charge_entry(budget, 2);
  EXPECT_TRUE(take_or_refuse(*earlier, mib)) << "an earlier entry held back by a later one";
  give_back_memory(*holder, 8 * mib);
  waiter.join();
  EXPECT_TRUE(taken);
  EXPECT_EQ(budget.waiting, nullptr);
  EXPECT_TRUE(take_or_refuse(*later, mib));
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
    // Given back twice: bytes and a block handed back as they are freed,
    // then the charge's end, give back only what it still held, never
    // another entry's.
    shared_charge other = charge_entry(budget, 8);
    ASSERT_TRUE(take_memory(*other, 2 * mib, 1));
    shared_charge entry = charge_entry(budget, 9);
    ASSERT_TRUE(take_memory(*entry, 3 * mib, 1));
    give_back_memory(*entry, 2 * mib, 1);
    give_back_memory(*entry, 2 * mib, 1);
    EXPECT_EQ(budget.held, 2 * mib);
    EXPECT_EQ(budget.blocks_held, 1u);
    entry.reset();
    EXPECT_EQ(budget.held, 2 * mib) << "another entry's bytes given back";
    EXPECT_EQ(budget.blocks_held, 1u) << "another entry's block given back";
    other.reset();
    EXPECT_EQ(budget.held, 0u);
    EXPECT_EQ(budget.blocks_held, 0u);
  }
}

}  // namespace
