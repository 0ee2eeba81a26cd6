#include "pipeline/memory_budget.h"

#include <algorithm>

namespace {

bool earlier_waits(const memory_budget& budget, std::uint32_t entry) {
  for (const memory_waiter* waiter = budget.waiting; waiter != nullptr; waiter = waiter->next) {
    if (waiter->entry < entry) return true;
  }
  return false;
}

bool fits(const memory_budget& budget, const memory_charge& charge, std::size_t bytes) {
  if (!charge.waits) return true;
  if (charge.entry == budget.loop_entry && !charge.taken_by_loop && budget.earlier == 0) {
    return true;
  }
  return budget.held + bytes <= budget.limit && !earlier_waits(budget, charge.entry);
}

void add(memory_budget& budget, memory_charge& charge, std::size_t bytes) {
  budget.held += bytes;
  if (charge.taken_by_loop) budget.earlier += bytes;
  charge.bytes += bytes;
}

void remove(memory_budget& budget, memory_charge& charge, std::size_t bytes) {
  bytes = std::min(bytes, charge.bytes);
  budget.held -= bytes;
  if (charge.taken_by_loop) budget.earlier -= bytes;
  charge.bytes -= bytes;
}

}  // namespace

shared_charge charge_entry(memory_budget& budget, std::uint32_t entry) {
  auto* made = new memory_charge{&budget, entry, 0, false, true};
  return shared_charge(made, [](memory_charge* charge) {
    // A charge that never held anything costs no lock round: an archive of
    // many tiny stored entries takes none.
    if (charge->bytes > 0) {
      {
        std::lock_guard<std::mutex> lock(charge->budget->mutex);
        remove(*charge->budget, *charge, charge->bytes);
      }
      charge->budget->room.notify_all();
    }
    delete charge;
  });
}

bool take_memory(memory_charge& charge, std::size_t bytes) {
  if (bytes == 0) return true;
  memory_budget& budget = *charge.budget;
  std::unique_lock<std::mutex> lock(budget.mutex);
  if (fits(budget, charge, bytes)) {
    add(budget, charge, bytes);
    return true;
  }
  memory_waiter self{charge.entry, budget.waiting};
  budget.waiting = &self;
  bool taken = false;
  for (;;) {
    if (fits(budget, charge, bytes)) {
      add(budget, charge, bytes);
      taken = true;
      break;
    }
    if (budget.interrupted) break;
    budget.room.wait(lock);
  }
  memory_waiter** link = &budget.waiting;
  while (*link != &self) link = &(*link)->next;
  *link = self.next;
  lock.unlock();
  // A later entry's take may fit now that this one waits no more.
  budget.room.notify_all();
  return taken;
}

void take_memory_now(memory_charge& charge, std::size_t bytes) {
  if (bytes == 0) return;
  std::lock_guard<std::mutex> lock(charge.budget->mutex);
  add(*charge.budget, charge, bytes);
}

bool try_take_memory(memory_charge& charge, std::size_t bytes) {
  if (bytes == 0) return true;
  memory_budget& budget = *charge.budget;
  std::lock_guard<std::mutex> lock(budget.mutex);
  if (!fits(budget, charge, bytes)) return false;
  add(budget, charge, bytes);
  return true;
}

void give_back_memory(memory_charge& charge, std::size_t bytes) {
  if (bytes == 0) return;
  memory_budget& budget = *charge.budget;
  {
    std::lock_guard<std::mutex> lock(budget.mutex);
    remove(budget, charge, bytes);
  }
  budget.room.notify_all();
}

void move_memory(memory_charge& from, memory_charge& to, std::size_t bytes) {
  memory_budget& budget = *from.budget;
  {
    std::lock_guard<std::mutex> lock(budget.mutex);
    bytes = std::min(bytes, from.bytes);
    remove(budget, from, bytes);
    add(budget, to, bytes);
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
  charge.budget->earlier += charge.bytes;
}

void set_loop_entry(memory_budget& budget, std::uint32_t entry) {
  {
    std::lock_guard<std::mutex> lock(budget.mutex);
    if (budget.loop_entry == entry) return;
    budget.loop_entry = entry;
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
