#pragma once

#include <cstddef>

namespace rfpp {

// Asks the kernel to back the pages of [data, data + bytes) with huge pages
// when they are first touched: a table of many megabytes then costs a few
// page faults instead of one per 4 KiB. Only a hint; harmless where unsupported.
void advise_huge_pages(const void* data, std::size_t bytes);

// Faults in the pages of [data, data + bytes) on a thread of the process's
// own, from the last page back, while the caller goes on filling the memory
// from the front: on a machine where a fresh page costs much, the two share
// that cost. Only for regions of many megabytes, and only where the kernel
// can populate pages on request; the memory's contents never change.
void prefault_in_background(const void* data, std::size_t bytes);

// Waits until the pages asked for so far are in, and ends the thread.
void finish_prefaulting();

// Reserves room for `count` elements in `table` and advises huge pages for it.
template <typename Table>
void reserve_large(Table& table, std::size_t count) {
  table.reserve(count);
  advise_huge_pages(table.data(), table.capacity() * sizeof(*table.data()));
}

}  // namespace rfpp
