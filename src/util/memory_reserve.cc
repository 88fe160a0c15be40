#include "util/memory_reserve.h"

#include <cstdlib>
#include <exception>

namespace rfpp {

namespace {

// The room, for the handler of failed allocations (which takes no
// argument, so it is held here).
void* reserve = nullptr;

void on_failed_allocation() {
  // Unwinding already: a destructor needs memory; the room is given back
  // and the allocation tried again. Otherwise the failure is reported.
  if (std::uncaught_exceptions() > 0 && reserve != nullptr) {
    std::free(reserve);
    reserve = nullptr;
    return;
  }
  throw std::bad_alloc();
}

}  // namespace

MemoryReserve::MemoryReserve(std::size_t size) : size_(size), previous_(std::set_new_handler(on_failed_allocation)) {
  refill();
}

MemoryReserve::~MemoryReserve() {
  std::set_new_handler(previous_);
  std::free(reserve);
  reserve = nullptr;
}

void MemoryReserve::refill() {
  // Address space, not memory in use: its pages are never touched.
  if (reserve == nullptr) reserve = std::malloc(size_);
}

bool MemoryReserve::held() const { return reserve != nullptr; }

}  // namespace rfpp
