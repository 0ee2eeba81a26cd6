#pragma once
// A stem and a number, "f" and 7 giving "f7": the names and texts of the
// many numbered entries and files a test makes.
// It appends in two steps, as GCC 12 at -O3 takes `"f" + std::to_string(7)`
// for a copy onto itself and warns (-Wrestrict), falsely.

#include <string>

inline std::string numbered_name(std::string stem, int number) {
  stem += std::to_string(number);
  return stem;
}
