#pragma once

#include <cstddef>
#include <string_view>

namespace rfpp {

// How a compiler counts the columns of a line: in bytes from 1 (clang++), or
// in display columns from 1 (g++): a tab advances to the next tab stop, a
// UTF-8 character counts 1, a wide East Asian one or an emoji 2, a byte of an
// invalid sequence 1.
struct ColumnUnit {
  bool bytes = false;
  std::size_t tab_stop = 8;
};

// The column (from 1) at which text[at] stands on a line that begins at
// text[0].
std::size_t column_of(std::string_view line, std::size_t at, ColumnUnit unit);

// The offset into `line` of the character that stands at `column` (from 1);
// line.size() when the column lies past the line's last character.
std::size_t offset_of_column(std::string_view line, std::size_t column, ColumnUnit unit);

}  // namespace rfpp
