#pragma once

#include <cstddef>

namespace rfpp {

// Asks the kernel to back the pages of [data, data + bytes) with huge pages
// when they are first touched: a table of many megabytes then costs a few
// page faults instead of one per 4 KiB. Only a hint; harmless where unsupported.
void advise_huge_pages(const void* data, std::size_t bytes);

// Reserves room for `count` elements in `table` and advises huge pages for it.
template <typename Table>
void reserve_large(Table& table, std::size_t count) {
  table.reserve(count);
  advise_huge_pages(table.data(), table.capacity() * sizeof(*table.data()));
}

}  // namespace rfpp
