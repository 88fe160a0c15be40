/*
 * Trims large regions to their whole pages and passes them to madvise, whose result is ignored
 * since the advice is only a hint.
 */
#include "util/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace rfpp {

void advise_huge_pages(const void* data, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  constexpr std::size_t worthwhile = std::size_t{4} << 20;
  constexpr std::uintptr_t page = 4096;
  if (bytes < worthwhile) return;
  // The whole pages of the region.
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
  // The start rounds up and the end down, so pages shared with neighbouring data stay out.
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(page - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace rfpp
