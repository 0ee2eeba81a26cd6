/*
 * Keeps count of bytes and blocks under one mutex and puts a take to sleep when it does not fit. A
 * take asks fits, books itself through add, or links itself into the waiting list and sleeps on
 * room; whatever may change the answer notifies room, and each sleeper then asks again. The totals
 * in the budget and the counts in each charge change together, so a charge can later be taken out
 * whole.
 */
#include "pipeline/memory_budget.h"

#include <algorithm>

namespace {

// A waiter of the same entry does not count, so a take already in the list does not block itself.
// New waiters go in at the head, so the list is in no entry order and is searched to its end.
bool earlier_waits(const memory_budget& budget, std::uint32_t entry) {
  for (const memory_waiter* waiter = budget.waiting; waiter != nullptr; waiter = waiter->next) {
    if (waiter->entry < entry) return true;
  }
  return false;
}

bool fits(const memory_budget& budget, const memory_charge& charge, std::size_t bytes,
          std::size_t blocks) {
  if (!charge.waits) return true;
  if (charge.entry == budget.loop_entry && !charge.taken_by_loop && budget.earlier == 0) {
    return true;
  }
  // Only entries after the expected one leave room for it. With limit 100, held 40 and 30 expected
  // for entry 5, entry 7 can take 30 but not 31, while entry 5 can take 60.
  const std::size_t expected = charge.entry > budget.expected_entry ? budget.expected_bytes : 0;
  return budget.held + expected + bytes <= budget.limit &&
         budget.blocks_held + blocks <= budget.block_limit && !earlier_waits(budget, charge.entry);
}

void add(memory_budget& budget, memory_charge& charge, std::size_t bytes, std::size_t blocks) {
  // The first take ends the expectation whatever its size: its bytes are in held from here on, and
  // would otherwise count twice.
  if (charge.entry == budget.expected_entry) {
    budget.expected_entry = UINT32_MAX;
    budget.expected_bytes = 0;
  }
  budget.held += bytes;
  budget.blocks_held += blocks;
  if (charge.taken_by_loop) budget.earlier += bytes;
  charge.bytes += bytes;
  charge.blocks += blocks;
}

void remove(memory_budget& budget, memory_charge& charge, std::size_t bytes, std::size_t blocks) {
  // Cut to what the charge holds, so that the unsigned counts cannot wrap: giving back 15 of 10
  // gives back 10.
  bytes = std::min(bytes, charge.bytes);
  blocks = std::min(blocks, charge.blocks);
  budget.held -= bytes;
  budget.blocks_held -= blocks;
  if (charge.taken_by_loop) budget.earlier -= bytes;
  charge.bytes -= bytes;
  charge.blocks -= blocks;
}

}  // namespace

shared_charge charge_entry(memory_budget& budget, std::uint32_t entry) {
  auto* made = new memory_charge{&budget, entry, 0, 0, false, true};
  return shared_charge(made, [](memory_charge* charge) {
    // A charge that never held anything costs no lock round: an archive of
    // many tiny stored entries takes none.
    if (charge->bytes > 0 || charge->blocks > 0) {
      {
        std::lock_guard<std::mutex> lock(charge->budget->mutex);
        remove(*charge->budget, *charge, charge->bytes, charge->blocks);
      }
      charge->budget->room.notify_all();
    }
    delete charge;
  });
}

bool take_memory(memory_charge& charge, std::size_t bytes, std::size_t blocks) {
  if (bytes == 0 && blocks == 0) return true;
  memory_budget& budget = *charge.budget;
  std::unique_lock<std::mutex> lock(budget.mutex);
  if (fits(budget, charge, bytes, blocks)) {
    add(budget, charge, bytes, blocks);
    return true;
  }
  memory_waiter self{charge.entry, budget.waiting};
  budget.waiting = &self;
  bool taken = false;
  for (;;) {
    // Asked before interrupted, so a take that fits succeeds even during an interruption.
    if (fits(budget, charge, bytes, blocks)) {
      add(budget, charge, bytes, blocks);
      taken = true;
      break;
    }
    if (budget.interrupted) break;
    budget.room.wait(lock);
  }
  // Other takes may have linked themselves in front meanwhile, so the link to self is searched
  // for. It must go before returning, as self lies on this stack.
  memory_waiter** link = &budget.waiting;
  while (*link != &self) link = &(*link)->next;
  *link = self.next;
  lock.unlock();
  // A later entry's take may fit now that this one waits no more.
  budget.room.notify_all();
  return taken;
}

std::size_t memory_held(memory_budget& budget) {
  std::lock_guard<std::mutex> lock(budget.mutex);
  return budget.held;
}

bool take_fits_now(memory_charge& charge, std::size_t bytes, std::size_t blocks) {
  std::lock_guard<std::mutex> lock(charge.budget->mutex);
  return fits(*charge.budget, charge, bytes, blocks);
}

void give_back_memory(memory_charge& charge, std::size_t bytes, std::size_t blocks) {
  if (bytes == 0 && blocks == 0) return;
  memory_budget& budget = *charge.budget;
  {
    std::lock_guard<std::mutex> lock(budget.mutex);
    remove(budget, charge, bytes, blocks);
  }
  budget.room.notify_all();
}

void hand_charge_to_loop(memory_charge& charge) {
  if (charge.taken_by_loop) return;
  if (charge.bytes == 0) {
    charge.taken_by_loop = true;
    return;
  }
  std::lock_guard<std::mutex> lock(charge.budget->mutex);
  charge.taken_by_loop = true;
  // Counts what the charge already holds; add and remove keep earlier in step from now on.
  charge.budget->earlier += charge.bytes;
}

void expect_take(memory_budget& budget, std::uint32_t entry, std::size_t bytes) {
  std::lock_guard<std::mutex> lock(budget.mutex);
  if (budget.expected_entry != UINT32_MAX || entry < budget.loop_entry) return;
  budget.expected_entry = entry;
  budget.expected_bytes = bytes;
}

void set_loop_entry(memory_budget& budget, std::uint32_t entry) {
  {
    std::lock_guard<std::mutex> lock(budget.mutex);
    if (budget.loop_entry == entry) return;
    budget.loop_entry = entry;
    // An expectation for the new loop entry itself stays until it takes something.
    if (budget.expected_entry < entry) {
      budget.expected_entry = UINT32_MAX;  // skipped, or prepared by the loop
      budget.expected_bytes = 0;
    }
  }
  budget.room.notify_all();
}

void interrupt_takes(memory_budget& budget, bool on) {
  {
    std::lock_guard<std::mutex> lock(budget.mutex);
    budget.interrupted = on;
  }
  budget.room.notify_all();
}
