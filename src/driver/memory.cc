#include "driver/memory.h"

#include <sys/mman.h>

#include <condition_variable>
#include <cstdlib>
#include <cstdint>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace rfpp {

namespace {

constexpr std::uintptr_t page = 4096;
constexpr std::size_t worthwhile = std::size_t{4} << 20;

// The whole pages of [data, data + bytes).
struct PageRange {
  std::uintptr_t begin = 0;
  std::uintptr_t end = 0;
};

PageRange whole_pages(const void* data, std::size_t bytes) {
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(page - 1);
  return end > begin ? PageRange{begin, end} : PageRange{};
}

// The regions still to fault in, and the thread that does it.
struct Prefaulter {
  std::mutex lock;
  std::condition_variable wake;
  std::deque<PageRange> pending;
  bool stopping = false;
  std::thread worker;

  ~Prefaulter() { stop(); }

  void stop() {
    {
      const std::lock_guard<std::mutex> guard(lock);
      stopping = true;
    }
    wake.notify_all();
    if (worker.joinable()) worker.join();
    stopping = false;
  }
};

Prefaulter prefaulter;

#ifdef MADV_POPULATE_WRITE
void fault_in(PageRange range) {
  // Two megabytes at a time, a huge page, from the end back.
  constexpr std::uintptr_t step = std::uintptr_t{2} << 20;
  for (std::uintptr_t end = range.end; end > range.begin;) {
    const std::uintptr_t begin = end - range.begin > step ? end - step : range.begin;
    if (madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE) != 0) return;
    end = begin;
  }
}

void fault_in_pending() {
  for (;;) {
    PageRange range;
    {
      std::unique_lock<std::mutex> guard(prefaulter.lock);
      prefaulter.wake.wait(guard, [] { return prefaulter.stopping || !prefaulter.pending.empty(); });
      if (prefaulter.pending.empty()) return;
      range = prefaulter.pending.front();
      prefaulter.pending.pop_front();
    }
    fault_in(range);
  }
}
#endif

}  // namespace

void advise_huge_pages(const void* data, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  if (bytes < worthwhile) return;
  const PageRange range = whole_pages(data, bytes);
  if (range.end > range.begin) {
    madvise(reinterpret_cast<void*>(range.begin), range.end - range.begin, MADV_HUGEPAGE);
  }
#else
  (void)data;
  (void)bytes;
#endif
}

void prefault_in_background(const void* data, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  if (bytes < worthwhile) return;
  const PageRange range = whole_pages(data, bytes);
  if (range.end == range.begin) return;
  {
    const std::lock_guard<std::mutex> guard(prefaulter.lock);
    prefaulter.pending.push_back(range);
  }
  if (!prefaulter.worker.joinable()) {
    // Without a thread the pages are faulted in as they are first written.
    try {
      prefaulter.worker = std::thread(fault_in_pending);
    } catch (const std::system_error&) {
      const std::lock_guard<std::mutex> guard(prefaulter.lock);
      prefaulter.pending.clear();
      return;
    }
  }
  prefaulter.wake.notify_one();
#else
  (void)data;
  (void)bytes;
#endif
}

void finish_prefaulting() { prefaulter.stop(); }

void* allocate_zeroed(std::size_t bytes) {
  if (bytes < worthwhile) return std::calloc(bytes == 0 ? 1 : bytes, 1);
  void* data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (data == MAP_FAILED) return nullptr;
  advise_huge_pages(data, bytes);
  prefault_in_background(data, bytes);
  return data;
}

void free_zeroed(void* data, std::size_t bytes) {
  if (data == nullptr) return;
  if (bytes < worthwhile) {
    std::free(data);
    return;
  }
  // Should the prefaulting thread still be at this memory, its request
  // fails once the memory is gone; it never writes to it.
  munmap(data, bytes);
}

}  // namespace rfpp
