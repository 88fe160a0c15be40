/*
 * Allocates a zeroed table and advises huge pages for it before the caller gets ownership.
 */
#include "util/zeroed_words.h"

#include <new>

#include "util/huge_pages.h"

namespace rfpp {

ZeroedWords zeroed_words(std::size_t count) {
  ZeroedWords table;
  // For a count of 0, calloc may return null, which would pass for exhausted memory, so one word
  // is requested.
  table.words.reset(static_cast<std::uint64_t*>(std::calloc(count == 0 ? 1 : count, sizeof(std::uint64_t))));
  if (table.words == nullptr) throw std::bad_alloc();
  table.count = count;
  advise_huge_pages(table.words.get(), count * sizeof(std::uint64_t));
  return table;
}

}  // namespace rfpp
