#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace rfpp {

// `name` itself when it already ends with `extension` (byte for byte), else
// `name` followed by `extension`.
std::string with_extension(std::string_view name, std::string_view extension);

// The characters of `text` from `start` up to, not including, `end`; empty when
// `end` is not greater than `start`.
std::string substring(std::string_view text, std::size_t start, std::size_t end);

// text[begin, end), where begin <= end <= text.size(), without checking.
inline std::string_view slice(std::string_view text, std::size_t begin, std::size_t end) {
  return {text.data() + begin, end - begin};
}

// Where the line that holds text[at] begins: after the last newline before
// `at`, or at 0.
inline std::size_t line_begin_before(std::string_view text, std::size_t at) {
  const std::size_t newline = text.substr(0, at).rfind('\n');
  return newline == std::string_view::npos ? 0 : newline + 1;
}

// The offset of the last newline in text[begin, end), or end when there is
// none.
inline std::size_t last_newline_in(std::string_view text, std::size_t begin, std::size_t end) {
#if defined(__GLIBC__)
  const void* const newline = memrchr(text.data() + begin, '\n', end - begin);
  return newline == nullptr ? end : static_cast<std::size_t>(static_cast<const char*>(newline) - text.data());
#else
  for (std::size_t at = end; at > begin;) {
    if (text[--at] == '\n') return at;
  }
  return end;
#endif
}

// The characters of `text` from `position` to its end.
std::string tail_from(std::string_view text, std::size_t position);

// Replaces every occurrence of `pattern` in `buffer`, first to last, by
// `replacement` while the edited text and its terminator fit in `capacity`
// bytes; an occurrence whose replacement would not fit is deleted instead.
void replace_all(std::string& buffer, std::size_t capacity, std::string_view pattern, std::string_view replacement);

}  // namespace rfpp
