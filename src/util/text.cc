#include "util/text.h"

namespace rfpp {

std::string with_extension(std::string_view name, std::string_view extension) {
  std::string result(name);
  if (name.size() >= extension.size() && tail_from(name, name.size() - extension.size()) == extension) {
    return result;
  }
  result += extension;
  return result;
}

std::string substring(std::string_view text, std::size_t start, std::size_t end) {
  if (end <= start) return {};
  return std::string(text.substr(start, end - start));
}

std::string tail_from(std::string_view text, std::size_t position) { return std::string(text.substr(position)); }

void replace_all(std::string& buffer, std::size_t capacity, std::string_view pattern, std::string_view replacement) {
  // The search goes on after the text just edited. Since the replacement holds
  // no occurrence of the pattern, this meets the same occurrences, first to
  // last, as searching again from the beginning, and always ends.
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = buffer.find(pattern, from);
    if (at == std::string::npos) return;
    buffer.erase(at, pattern.size());
    if (buffer.size() + replacement.size() < capacity) {
      buffer.insert(at, replacement);
      from = at + replacement.size();
    } else {
      from = at;
    }
  }
}

}  // namespace rfpp
