#pragma once

#include <cstddef>

namespace rfpp {

// Asks the kernel to back the memory [data, data + bytes) with huge pages when
// it is first touched, so that a table of many megabytes costs a few page
// faults instead of one per 4 KiB. Only a hint, and only for regions of
// several megabytes; harmless where the kernel has no huge pages.
void advise_huge_pages(const void* data, std::size_t bytes);

// Reserves room for `count` elements in `table` (a vector or a string) and
// advises huge pages for it, before anything is written there.
template <typename Table>
void reserve_in_huge_pages(Table& table, std::size_t count) {
  table.reserve(count);
  advise_huge_pages(table.data(), table.capacity() * sizeof(*table.data()));
}

}  // namespace rfpp
