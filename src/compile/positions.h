#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "expand/source_map.h"
#include "source/line_table.h"
#include "util/display_columns.h"

namespace rfpp {

// How the compiler named by `compiler_name` counts columns: clang when the
// file name of any blank-separated word of it holds "clang" (bytes), g++
// otherwise (display columns, tab stops every 8 or -ftabstop=N; bytes with
// -fdiagnostics-column-unit=byte).
ColumnUnit compiler_column_unit(const std::string& compiler_name, const std::vector<std::string>& options);

// A place in the source: line and column from 1, the column counted as the
// compiler counts it.
struct SourcePosition {
  Index line;
  Index column;
};

// Turns a place in the generated text, as a compiler names it, into the
// place in the source of the character there. Keeps views of both texts and
// the map, which must outlive it.
class PositionMap {
 public:
  // `source_lines` are the lines of `source`.
  PositionMap(std::string_view source, const LineTable& source_lines, std::string_view generated, const SourceMap& map,
              ColumnUnit unit);

  // The source place of the generated character at `line` and `column` (from
  // 1): of the character copied there; for a marker, of its use's first
  // character; for a column past the end of the line (or on text the writer
  // added), one past the last character copied before it on the line. None
  // when the line holds no character copied from the source.
  std::optional<SourcePosition> source_position(Index line, Index column) const;

 private:
  std::string_view source_;
  std::string_view generated_;
  const LineTable& source_lines_;
  LineTable generated_lines_;
  const SourceMap& map_;
  ColumnUnit unit_;
};

}  // namespace rfpp
