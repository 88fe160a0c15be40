#include "source/source_model.h"

#include <algorithm>

namespace rfpp {

void mark_masked(SourceModel& model, std::size_t begin, std::size_t end) {
  for (std::size_t at = begin; at < end;) {
    const std::size_t first_bit = at % 64;
    const std::size_t bits = std::min<std::size_t>(64 - first_bit, end - at);
    const std::uint64_t ones = bits == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << bits) - 1);
    model.mask[at / 64] |= ones << first_bit;
    at += bits;
  }
}

void drop_carriage_returns_before_newlines(std::string& text) {
  const std::size_t first = text.find("\r\n");
  if (first == std::string::npos) return;
  std::size_t out = first;
  for (std::size_t in = first; in < text.size(); ++in) {
    if (text[in] == '\r' && in + 1 < text.size() && text[in + 1] == '\n') continue;
    text[out++] = text[in];
  }
  text.resize(out);
}

}  // namespace rfpp
