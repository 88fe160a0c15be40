#pragma once

#include <cstddef>
#include <new>

namespace rfpp {

// Room kept aside for the moment memory runs out. When an allocation fails,
// what is being built unwinds, and destructors on the way may need memory
// of their own (a JSON value's does: it flattens its children into a list);
// one that finds none ends the process. While an exception unwinds, a failed
// allocation gives back this room and tries again; refill() takes it anew
// once the failure has been dealt with. Only one may exist at a time: the
// handler of failed allocations is the process's.
class MemoryReserve {
 public:
  explicit MemoryReserve(std::size_t size);
  ~MemoryReserve();
  MemoryReserve(const MemoryReserve&) = delete;
  MemoryReserve& operator=(const MemoryReserve&) = delete;

  // Takes the room again when it was given back (and can be had).
  void refill();
  bool held() const;

 private:
  std::size_t size_;
  std::new_handler previous_;
};

}  // namespace rfpp
