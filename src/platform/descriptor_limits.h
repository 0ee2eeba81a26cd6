#pragma once
// How many more files the process may hold open at once.

#include <cstddef>

// The descriptors the process may still open beside those it holds, at
// most at_most: its open-files limit (ulimit -n) less what is open now,
// counting the open ones among the first 1024; at_most where the platform
// has no such limit.
std::size_t spare_descriptors(std::size_t at_most);
