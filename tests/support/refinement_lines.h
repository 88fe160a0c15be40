#pragma once

// A refinement's places as lines and columns (from 0), for tests and
// reference code that think in lines.

#include "source/line_table.h"
#include "source/source_model.h"

namespace rfpp {

struct RefinementLines {
  Index start_line, start_column;  // where the body begins
  Index end_line, end_column;      // where it ends
  Index header_line;               // the definition's first line
  Index last_line;                 // and its last
  Index function_start_line;       // the lines on which it is visible
  Index function_end_line;
};

inline RefinementLines lines_of(const LineTable& lines, const Refinement& r) {
  RefinementLines l{};
  l.start_line = lines.at(r.body_begin);
  l.start_column = static_cast<Index>(r.body_begin - lines.begin(l.start_line));
  l.end_line = lines.at(r.body_end);
  l.end_column = static_cast<Index>(r.body_end - lines.begin(l.end_line));
  l.header_line = lines.at(r.header_begin);
  l.last_line = lines.at(r.definition_end);
  l.function_start_line = lines.at(r.function_begin);
  l.function_end_line = lines.at(r.function_end);
  return l;
}

// Whether `line` is a line of a definition: its header, body or closing line.
inline bool in_definition(const SourceModel& model, const LineTable& lines, Index line) {
  for (const Refinement& r : model.refinements) {
    if (lines.at(r.header_begin) <= line && line <= lines.at(r.definition_end)) return true;
  }
  return false;
}

}  // namespace rfpp
