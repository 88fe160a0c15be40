#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "driver/memory.h"

namespace rfpp {

// Line indices and columns count from 0. A column is a byte offset into its
// line's text, whose newline is part of the text.
using Index = std::int64_t;

// One line of the source file: its text runs from `begin` up to the next
// line's begin (the last line: to the end of the file), newline included.
struct SourceLine {
  std::uint64_t begin : 63;         // offset of the line's first character in source_text
  std::uint64_t in_refinement : 1;  // header, body or closing line of a refinement definition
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
// The whole file, carriage returns before newlines dropped: a mapping of the
// file itself, or the text held in source_storage.
inline std::string_view source_text;
inline std::string source_storage;
// One bit per byte of source_text (bit i % 64 of word i / 64): set for a
// character inside a comment, a string literal or a character constant,
// delimiters included.
inline std::vector<std::uint64_t, ZeroedAllocator<std::uint64_t>> source_mask;
inline std::vector<SourceLine, ZeroedAllocator<SourceLine>> source_lines;
inline std::vector<Refinement> refinements;  // in the order of their definitions

inline Index source_line_count() { return static_cast<Index>(source_lines.size()); }
inline Index refinement_count() { return static_cast<Index>(refinements.size()); }

inline std::size_t line_begin(Index line) { return source_lines[static_cast<std::size_t>(line)].begin; }

inline std::size_t line_end(Index line) {
  const auto next = static_cast<std::size_t>(line) + 1;
  return next < source_lines.size() ? static_cast<std::size_t>(source_lines[next].begin)
                                    : source_text.size();
}

// The line that holds source_text[offset], searched for onward from `line`,
// which holds the same offset or an earlier one.
inline Index line_holding(Index line, std::size_t offset) {
  const std::size_t count = source_lines.size();
  auto next = static_cast<std::size_t>(line) + 1;
  while (next < count && source_lines[next].begin <= offset) ++next;
  return static_cast<Index>(next) - 1;
}

inline std::string_view line_text(Index line) {
  const std::size_t begin = line_begin(line);
  return std::string_view(source_text).substr(begin, line_end(line) - begin);
}

inline bool is_masked(std::size_t offset) {
  return (source_mask[offset >> 6] >> (offset & 63)) & 1;
}

// Sets the mask bits of source_text[begin, end).
inline void mark_masked(std::size_t begin, std::size_t end) {
  for (std::size_t at = begin; at < end;) {
    const std::size_t first_bit = at & 63;
    const std::size_t bits = std::min<std::size_t>(64 - first_bit, end - at);
    const std::uint64_t ones = bits == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << bits) - 1);
    source_mask[at >> 6] |= ones << first_bit;
    at += bits;
  }
}

}  // namespace rfpp
