#pragma once

#include <cstddef>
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

// The characters of `text` from `position` to its end.
std::string tail_from(std::string_view text, std::size_t position);

// Replaces every occurrence of `pattern` in `buffer`, first to last, by
// `replacement` while the edited text and its terminator fit in `capacity`
// bytes; an occurrence whose replacement would not fit is deleted instead.
void replace_all(std::string& buffer, std::size_t capacity, std::string_view pattern,
                 std::string_view replacement);

}  // namespace rfpp
