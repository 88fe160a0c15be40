#pragma once

// A refinement's places as lines and columns (from 0), for tests and
// reference code that think in lines. The model's lines must be listed.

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

inline RefinementLines lines_of(const SourceModel& model, const Refinement& r) {
  RefinementLines l{};
  l.start_line = model.line_at(r.body_begin);
  l.start_column = static_cast<Index>(r.body_begin - model.line_begin(l.start_line));
  l.end_line = model.line_at(r.body_end);
  l.end_column = static_cast<Index>(r.body_end - model.line_begin(l.end_line));
  l.header_line = model.line_at(r.header_begin);
  l.last_line = model.line_at(r.definition_end);
  l.function_start_line = model.line_at(r.function_begin);
  l.function_end_line = model.line_at(r.function_end);
  return l;
}

// Whether `line` is a line of a definition: its header, body or closing line.
inline bool in_definition(const SourceModel& model, Index line) {
  for (const Refinement& r : model.refinements) {
    if (model.line_at(r.header_begin) <= line && line <= model.line_at(r.definition_end)) return true;
  }
  return false;
}

}  // namespace rfpp
