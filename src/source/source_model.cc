#include "source/source_model.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "util/huge_pages.h"

namespace rfpp {

namespace {

// Sets bits [begin, end) of `words` (bit i % 64 of word i / 64).
void set_bits(std::vector<std::uint64_t>& words, std::size_t begin, std::size_t end) {
  for (std::size_t at = begin; at < end;) {
    const std::size_t first_bit = at % 64;
    const std::size_t bits = std::min<std::size_t>(64 - first_bit, end - at);
    const std::uint64_t ones = bits == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << bits) - 1);
    words[at / 64] |= ones << first_bit;
    at += bits;
  }
}

}  // namespace

void mark_masked(SourceModel& model, std::size_t begin, std::size_t end) { set_bits(model.mask, begin, end); }

void mark_definition_lines(SourceModel& model, Index first, Index last) {
  const auto end = static_cast<std::size_t>(last) + 1;
  if (model.definition_lines.size() * 64 < end) model.definition_lines.resize(end / 64 + 1, 0);
  set_bits(model.definition_lines, static_cast<std::size_t>(first), end);
}

void take_text(SourceModel& model, TextBuffer text) {
  char* const data = text.data.get();
  std::size_t size = text.size;
  const char* const first = size == 0 ? nullptr : static_cast<const char*>(std::memchr(data, '\r', size));
  if (first != nullptr) {
    std::size_t out = static_cast<std::size_t>(first - data);
    for (std::size_t in = out; in < size; ++in) {
      if (data[in] == '\r' && in + 1 < size && data[in + 1] == '\n') continue;
      data[out++] = data[in];
    }
    size = out;
  }
  model.storage = std::move(text);
  model.text = std::string_view(data, size);
  reserve_in_huge_pages(model.mask, size / 64 + 1);
  model.mask.assign(size / 64 + 1, 0);
}

}  // namespace rfpp
