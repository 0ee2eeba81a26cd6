// The spare blocks: mapped once for a run side by side and recycled, a
// block back among them only once its last holder lets go.

#include "extract/entry_buffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

namespace {

TEST(SpareBlocks, AreRecycledNotMappedAgain) {
  std::vector<block_ptr> before;  // blocks spare from earlier tests
  while (block_ptr block = take_spare_block_if_any()) before.push_back(std::move(block));
  before.clear();
  ASSERT_EQ(map_shared_blocks(3), 3u);
  std::set<std::uint8_t*> mapped;
  {
    std::vector<block_ptr> taken;
    for (int i = 0; i < 3; ++i) {
      taken.push_back(take_spare_block());
      taken.back()[0] = 1;
      mapped.insert(taken.back().get());
    }
    EXPECT_EQ(mapped.size(), 3u);
  }
  {
    // Taken again, they are the same blocks: nothing was unmapped and
    // mapped anew for them.
    std::vector<block_ptr> again;
    for (int i = 0; i < 3; ++i) {
      again.push_back(take_spare_block());
      EXPECT_TRUE(mapped.count(again.back().get())) << "a released block mapped anew";
    }
  }
  {
    // A block recycled while a writer still holds it would be written by
    // the next entry under the writer.
    block_ptr first = take_spare_block();
    std::shared_ptr<std::uint8_t[]> writer(std::move(first));
    std::vector<block_ptr> others;
    for (int i = 0; i < 3; ++i) {
      others.push_back(take_spare_block());
      EXPECT_NE(others.back().get(), writer.get()) << "a block recycled while a writer holds it";
    }
    std::uint8_t* const held = writer.get();
    writer.reset();
    others.clear();
    std::set<std::uint8_t*> spare;
    while (block_ptr block = take_spare_block_if_any()) {
      spare.insert(block.get());
      others.push_back(std::move(block));
    }
    EXPECT_TRUE(spare.count(held)) << "a block let go of by its last holder not spare again";
  }
  end_shared_blocks();
}

}  // namespace
