#pragma once
// The processor sets the suites run a program on, to compare a run on one
// processor with a run on many.

#include <algorithm>
#include <thread>
#include <vector>

// Every processor of the machine by number, and at least two, so that a
// run "on all" never quietly becomes the run on one.
inline std::vector<int> all_processors() {
  std::vector<int> all;
  for (unsigned p = 0; p < std::max(2u, std::thread::hardware_concurrency()); ++p) {
    all.push_back(static_cast<int>(p));
  }
  return all;
}
