#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rfpp {

// Line indices and columns count from 0. A column is a byte offset into its
// line's text, whose newline is part of the text.
using Index = std::int64_t;

// One line of the source file. Its text is source_text[begin, end), newline
// included (the last line has none and may be empty); its mask is
// source_mask[begin, end): 1 for a character inside a comment, a string
// literal or a character constant (delimiters included), else 0.
struct SourceLine {
  std::size_t begin;
  std::size_t end;
  bool in_refinement;  // header, body or closing line of a refinement definition
};

// One refinement definition. Its body runs from (start_line, start_column) up
// to, not including, (end_line, end_column); it is empty when the end does not
// lie after the start. It is visible on the lines function_start_line through
// function_end_line of its enclosing function body.
struct Refinement {
  std::string_view name;  // a view into source_text
  Index start_column;
  Index end_column;
  Index start_line;
  Index end_line;
  Index function_start_line;
  Index function_end_line;
};

// The source model, filled by the scanner alone and read-only afterwards.
inline std::string source_text;  // the whole file, carriage returns before newlines dropped
inline std::string source_mask;  // one byte per byte of source_text
inline std::vector<SourceLine> source_lines;
inline std::vector<Refinement> refinements;  // in the order of their definitions

inline Index source_line_count() { return static_cast<Index>(source_lines.size()); }
inline Index refinement_count() { return static_cast<Index>(refinements.size()); }

inline std::string_view line_text(Index line) {
  const SourceLine& l = source_lines[static_cast<std::size_t>(line)];
  return std::string_view(source_text).substr(l.begin, l.end - l.begin);
}

inline std::string_view line_mask(Index line) {
  const SourceLine& l = source_lines[static_cast<std::size_t>(line)];
  return std::string_view(source_mask).substr(l.begin, l.end - l.begin);
}

}  // namespace rfpp
