#pragma once

#include <cstddef>
#include <iterator>

namespace rfpp {

// Asks the kernel to back the memory [data, data + bytes) with huge pages when
// it is first touched, so that a table of many megabytes costs a few page
// faults instead of one per 4 KiB. Only a hint, and only for regions of
// several megabytes; harmless where the kernel has no huge pages. Runs on
// 32 MB sources took 2.4 to 3.3 times as long without it on a machine where
// a fault is expensive.
void advise_huge_pages(const void* data, std::size_t bytes);

// Reserves room for at least `count` elements in `table` (a vector) and
// advises huge pages for it before anything is written there: elements it
// already holds are moved only after the advice.
template <typename Table>
void reserve_in_huge_pages(Table& table, std::size_t count) {
  if (count <= table.capacity()) return;
  Table grown;
  grown.reserve(count);
  advise_huge_pages(grown.data(), grown.capacity() * sizeof(*grown.data()));
  grown.insert(grown.end(), std::make_move_iterator(table.begin()), std::make_move_iterator(table.end()));
  table.swap(grown);
}

}  // namespace rfpp
