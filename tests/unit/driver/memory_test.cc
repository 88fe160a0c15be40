// Tables that come zeroed from the kernel, and faulting pages in on a second
// thread: neither may change what the memory holds.
#include "driver/memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace rfpp {
namespace {

using ZeroedTable = std::vector<std::uint64_t, ZeroedAllocator<std::uint64_t>>;

TEST(Memory, ZeroedTablesStartAllZero) {
  // A small table from calloc, a large one from a mapping of its own.
  for (const std::size_t count : {std::size_t{100}, std::size_t{3} << 20}) {
    ZeroedTable table(count);
    EXPECT_TRUE(std::all_of(table.begin(), table.end(), [](std::uint64_t v) { return v == 0; }));
    std::fill(table.begin(), table.end(), 7);
    table.push_back(9);
    EXPECT_EQ(table.back(), 9u);
    // Emptied by swapping with a new one, the table is all zero again.
    ZeroedTable(count).swap(table);
    EXPECT_TRUE(std::all_of(table.begin(), table.end(), [](std::uint64_t v) { return v == 0; }));
  }
}

TEST(Memory, FaultingInLeavesTheContents) {
  std::vector<std::uint64_t> table(std::size_t{2} << 20);
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = i * 3;
  prefault_in_background(table.data(), table.size() * sizeof(std::uint64_t));
  ZeroedTable fresh(std::size_t{1} << 20);
  prefault_in_background(fresh.data(), fresh.size() * sizeof(std::uint64_t));
  finish_prefaulting();
  for (std::size_t i = 0; i < table.size(); ++i) ASSERT_EQ(table[i], i * 3);
  EXPECT_TRUE(std::all_of(fresh.begin(), fresh.end(), [](std::uint64_t v) { return v == 0; }));
  finish_prefaulting();  // nothing left to wait for
}

}  // namespace
}  // namespace rfpp
