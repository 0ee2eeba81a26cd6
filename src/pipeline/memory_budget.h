#pragma once
// src/pipeline: the threads, the ordered pipeline they run on and the memory it may hold.

// The memory that entries prepared side by side may hold, taken as it is
// allocated and given back as it is freed. Each entry holds one charge. A
// take that does not fit waits for room, except for the entry the caller's
// loop needs next, which goes ahead once nothing of an earlier entry is
// still held (its files written): the loop can then never wait on itself,
// the entries after it hold at most the budget, and two entries larger
// than the budget are never held at once. A charge is given back whole
// when its last holder lets go of it, on whatever thread. Takes that wait
// are served in entry order: while an earlier entry's take waits, no later
// entry's take fits, so that room given back goes to the entry the loop
// will need first.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

// The budget counts bytes and, beside them, blocks: a pool of blocks mapped
// once lends one to an entry only when the budget's count lets it, so that
// the pool never runs dry while the bytes still fit.

// A take waiting for room, on its thread's stack.
struct memory_waiter {
  std::uint32_t entry = 0;
  memory_waiter* next = nullptr;
};

struct memory_budget {
  explicit memory_budget(std::size_t bytes, std::size_t blocks = SIZE_MAX)
      : limit(bytes), block_limit(blocks) {}
  const std::size_t limit;
  const std::size_t block_limit;
  std::mutex mutex;
  std::condition_variable room;  // something was given back, or the loop moved on
  std::size_t held = 0;          // by every charge
  std::size_t blocks_held = 0;   // by every charge
  std::size_t earlier = 0;       // by the charges of entries the loop has taken
  std::uint32_t loop_entry = 0;  // the entry the loop needs next
  bool interrupted = false;      // takes that would wait fail instead
  // An entry claimed that will take this many bytes at once (held whole,
  // larger than a block): later entries' takes fit only beside them.
  std::uint32_t expected_entry = UINT32_MAX;
  std::size_t expected_bytes = 0;
  memory_waiter* waiting = nullptr;  // the takes waiting now, a few at most
};

// One entry's share. Made by charge_entry; the bytes are its own.
struct memory_charge {
  memory_budget* budget = nullptr;
  std::uint32_t entry = 0;
  std::size_t bytes = 0;
  std::size_t blocks = 0;
  bool taken_by_loop = false;  // the loop has the entry: its bytes count as earlier
  bool waits = true;           // false: takes go ahead at once, beyond the budget
                               // too (a few small entries prepared together)
};
using shared_charge = std::shared_ptr<memory_charge>;

// A charge of nothing for entry, given back whole when the last copy goes.
shared_charge charge_entry(memory_budget& budget, std::uint32_t entry);

// Adds bytes and blocks to the charge when they fit, or the charge is the
// loop's entry with nothing earlier held, or it does not wait; else waits
// until they do. False, with nothing taken, when the takes are interrupted
// while it would wait.
bool take_memory(memory_charge& charge, std::size_t bytes, std::size_t blocks = 0);

// What every charge of the budget holds now.
std::size_t memory_held(memory_budget& budget);

// Whether take_memory would go ahead now rather than wait (for the tests:
// by the time the caller acts on it, another take may have come between).
bool take_fits_now(memory_charge& charge, std::size_t bytes, std::size_t blocks = 0);

// Gives bytes and blocks of the charge back (at most what it holds): blocks
// only once they are back in their pool. What is left goes back with the
// charge, when its last holder lets go.
void give_back_memory(memory_charge& charge, std::size_t bytes, std::size_t blocks = 0);

// Entry will take `bytes` when it is prepared: until it takes anything,
// or the loop moves past it, the takes of later entries fit only beside
// them, so that workers starting together do not fill the budget before
// it. One entry is expected at a time; a later one asked for meanwhile is
// left to wait in entry order when it takes.
void expect_take(memory_budget& budget, std::uint32_t entry, std::size_t bytes);

// The loop has taken the charge's entry: from now on its bytes are an
// earlier entry's to the ones after it.
void hand_charge_to_loop(memory_charge& charge);

// The entry the loop needs next: its takes go ahead once nothing earlier
// is held.
void set_loop_entry(memory_budget& budget, std::uint32_t entry);

// While on, a take that would wait fails at once, and those waiting give
// up: the caller stops or pauses whoever prepares.
void interrupt_takes(memory_budget& budget, bool on);
