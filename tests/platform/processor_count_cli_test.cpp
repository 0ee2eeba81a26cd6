#include <gtest/gtest.h>

#include <sched.h>
#include <string>
#include <vector>

#include "program_runner.h"

namespace {

// The processors this suite may run on, by number, in ascending order.
std::vector<int> own_processors() {
  std::vector<int> numbers;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return numbers;
  for (int p = 0; p < CPU_SETSIZE; ++p) {
    if (CPU_ISSET(p, &set)) numbers.push_back(p);
  }
  return numbers;
}

struct processor_case {
  const char* name;
  std::vector<int> picks;  // indexes into own_processors(); empty: inherit them all
};

class ProcessorCount : public ::testing::TestWithParam<processor_case> {};

TEST_P(ProcessorCount, IsTheNumberOfProcessorsTheProgramMayRunOn) {
  const processor_case& c = GetParam();
  std::vector<int> mine = own_processors();
  ASSERT_FALSE(mine.empty());
  std::vector<int> chosen;
  for (int pick : c.picks) {
    if (pick >= static_cast<int>(mine.size())) {
      GTEST_SKIP() << "needs " << pick + 1 << " processors, this suite may use " << mine.size();
    }
    chosen.push_back(mine[pick]);
  }
  std::size_t expected = chosen.empty() ? mine.size() : chosen.size();

  temp_folder folder;
  run_result r = run_program({processor_count_probe_under_test()}, folder.path(), 0, 0, chosen);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, std::to_string(expected) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Affinity, ProcessorCount,
                         ::testing::Values(
                             // The machine's processor count instead of the affinity's would be
                             // too high whenever the suite itself runs on fewer (taskset).
                             processor_case{"Inherited", {}},
                             // Pinned to one: the program must not start workers it cannot run.
                             processor_case{"One", {0}},
                             // Two neighbours: a count fixed at 1 or read from elsewhere.
                             processor_case{"Two", {0, 1}},
                             // A gap between them: the highest number plus one instead of a count.
                             processor_case{"TwoWithAGap", {0, 2}}),
                         [](const ::testing::TestParamInfo<processor_case>& info) {
                           return info.param.name;
                         });

}  // namespace
