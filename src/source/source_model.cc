#include "source/source_model.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "util/char_classes.h"
#include "util/huge_pages.h"

namespace rfpp {

Index SourceModel::next_line(Index from, bool in_definition) const {
  const auto count = static_cast<std::size_t>(line_count());
  for (auto at = static_cast<std::size_t>(from); at < count; at = (at / 64 + 1) * 64) {
    const std::uint64_t flags = at / 64 < definition_lines.size() ? definition_lines[at / 64] : 0;
    const std::uint64_t wanted = (in_definition ? flags : ~flags) & bits_from(at);
    if (wanted != 0) return static_cast<Index>(std::min(count, at / 64 * 64 + lowest_bit(wanted)));
  }
  return static_cast<Index>(count);
}

void grow_line_table(LineTable& lines, std::size_t capacity) {
  if (capacity <= lines.capacity) return;
  capacity = std::max(capacity, lines.capacity * 2);
  auto grown = std::make_unique_for_overwrite<std::uint64_t[]>(capacity);
  advise_huge_pages(grown.get(), capacity * sizeof(std::uint64_t));
  std::copy(lines.begins.get(), lines.begins.get() + lines.count, grown.get());
  lines.begins = std::move(grown);
  lines.capacity = capacity;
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
