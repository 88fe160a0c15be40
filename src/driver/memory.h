#pragma once

#include <cstddef>
#include <new>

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

// Memory that comes zeroed from the kernel, for tables that start all zero:
// a table of many megabytes is a mapping of its own, advised for huge pages
// and faulted in on the second thread, a small one comes from calloc.
void* allocate_zeroed(std::size_t bytes);
void free_zeroed(void* data, std::size_t bytes);

// An allocator for vectors of plain numbers that start all zero: growing the
// vector into fresh memory leaves the new elements as they are, zero. Only
// fresh memory is zero, so such a vector is emptied by swapping it with a new
// one, not by clear().
template <typename T>
struct ZeroedAllocator {
  using value_type = T;
  ZeroedAllocator() = default;
  template <typename U>
  explicit ZeroedAllocator(const ZeroedAllocator<U>&) {}
  T* allocate(std::size_t count) {
    void* data = allocate_zeroed(count * sizeof(T));
    if (data == nullptr) throw std::bad_alloc();
    return static_cast<T*>(data);
  }
  void deallocate(T* data, std::size_t count) { free_zeroed(data, count * sizeof(T)); }
  // Elements made without a value are left as the memory holds them.
  template <typename U>
  void construct(U*) {}
  template <typename U, typename... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(static_cast<Args&&>(args)...);
  }
  friend bool operator==(const ZeroedAllocator&, const ZeroedAllocator&) { return true; }
  friend bool operator!=(const ZeroedAllocator&, const ZeroedAllocator&) { return false; }
};

// Reserves room for `count` elements in `table` and advises huge pages for it.
template <typename Table>
void reserve_large(Table& table, std::size_t count) {
  table.reserve(count);
  advise_huge_pages(table.data(), table.capacity() * sizeof(*table.data()));
}

}  // namespace rfpp
