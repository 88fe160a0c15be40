/*
 * Drops carriage returns within the buffer itself, so the model's text is a view of storage it
 * owns, and finds line numbers by counting newlines.
 */
#include "source/source_model.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "util/char_classes.h"
#include "util/huge_pages.h"

namespace rfpp {

Index line_number(const SourceModel& model, std::size_t offset) {
  const std::string_view text = model.text;
  const auto end = text.begin() + static_cast<std::ptrdiff_t>(std::min(offset, text.size()));
  return static_cast<Index>(std::count(text.begin(), end, '\n'));
}

void take_text(SourceModel& model, TextBuffer text) {
  char* const data = text.data.get();
  std::size_t size = text.size;
  const char* const first = size == 0 ? nullptr : static_cast<const char*>(std::memchr(data, '\r', size));
  if (first != nullptr) {
    std::size_t out = static_cast<std::size_t>(first - data);
    for (std::size_t in = out; in < size; ++in) {
      // One with no newline after it stays: "a\r\nb\r" becomes "a\nb\r".
      if (data[in] == '\r' && in + 1 < size && data[in + 1] == '\n') continue;
      data[out++] = data[in];
    }
    size = out;
  }
  model.storage = std::move(text);
  model.text = std::string_view(data, size);
  // The extra word covers a partial last block and keeps offset `size` readable: 64 characters get
  // 2 words.
  model.mask = zeroed_words(size / 64 + 1);
}

}  // namespace rfpp
