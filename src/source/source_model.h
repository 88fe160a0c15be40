#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "util/char_classes.h"
#include "util/file_reading.h"
#include "util/text.h"

namespace rfpp {

// Line indices and columns count from 0. A column is a byte offset into its
// line's text, whose newline is part of the text.
using Index = std::int64_t;

// One refinement definition. Its body runs from (start_line, start_column) up
// to, not including, (end_line, end_column); it is empty when the end does not
// lie after the start. It is visible on the lines function_start_line through
// function_end_line of its enclosing function body.
struct Refinement {
  std::size_t name_begin;  // the name: text[name_begin, name_begin + name_size)
  std::size_t name_size;
  Index start_column;
  Index end_column;
  Index start_line;
  Index end_line;
  Index function_start_line;
  Index function_end_line;
};

// Where each line of a text begins: the offset of its first character. The
// table grows without clearing its new room, as whoever lists the lines fills
// in every entry up to `count`.
struct LineTable {
  std::unique_ptr<std::uint64_t[]> begins;
  std::size_t count = 0;
  std::size_t capacity = 0;

  std::size_t size() const { return count; }
  std::uint64_t operator[](std::size_t line) const { return begins[line]; }
  const std::uint64_t* begin() const { return begins.get(); }
  const std::uint64_t* end() const { return begins.get() + count; }
};

// Makes room in `lines` for at least `capacity` entries, keeping the first
// `count`.
void grow_line_table(LineTable& lines, std::size_t capacity);

// A source file as the scanner found it.
struct SourceModel {
  // The whole file, carriage returns before newlines dropped: a view of
  // `storage`.
  TextBuffer storage;
  std::string_view text;
  // One bit per character (bit i % 64 of word i / 64): set for a character
  // inside a comment, a string literal or a character constant, delimiters
  // included.
  std::vector<std::uint64_t> mask;
  // Where each line begins. A line's text runs up to the next line's begin
  // (the last line: to the end of the text), newline included.
  LineTable lines;
  // One bit per line, laid out as the mask: set for the header, body and
  // closing lines of a refinement definition.
  std::vector<std::uint64_t> definition_lines;
  std::vector<Refinement> refinements;  // in the order of their definitions

  Index line_count() const { return static_cast<Index>(lines.size()); }

  std::size_t line_begin(Index line) const { return lines[static_cast<std::size_t>(line)]; }

  std::size_t line_end(Index line) const {
    const auto next = static_cast<std::size_t>(line) + 1;
    return next < lines.size() ? static_cast<std::size_t>(lines[next]) : text.size();
  }

  std::string_view line_text(Index line) const {
    const std::size_t begin = line_begin(line);
    return text.substr(begin, line_end(line) - begin);
  }

  // The line that holds text[offset], searched for onward from `line`, which
  // holds the same offset or an earlier one.
  Index line_holding(Index line, std::size_t offset) const {
    auto next = static_cast<std::size_t>(line) + 1;
    while (next < lines.size() && lines[next] <= offset) ++next;
    return static_cast<Index>(next) - 1;
  }

  // The line that holds text[offset] (or, past the end, the last line), by
  // binary search.
  Index line_at(std::size_t offset) const {
    const auto after = std::upper_bound(
        lines.begin(), lines.end(), offset,
        [](std::size_t at, std::uint64_t begin) { return at < begin; });
    return static_cast<Index>(after - lines.begin()) - 1;
  }
  bool is_masked(std::size_t offset) const { return (mask[offset / 64] >> (offset % 64)) & 1; }

  // The first line from `from` on that is (or is not) a line of a
  // definition; line_count() when there is none.
  Index next_line(Index from, bool in_definition) const;

  bool in_definition(Index line) const {
    const auto at = static_cast<std::size_t>(line);
    return at / 64 < definition_lines.size() && ((definition_lines[at / 64] >> (at % 64)) & 1);
  }

  std::string_view name_of(const Refinement& refinement) const {
    return slice(text, refinement.name_begin, refinement.name_begin + refinement.name_size);
  }
};

// Sets the mask bits of text[begin, end).
inline void mark_masked(SourceModel& model, std::size_t begin, std::size_t end) {
  set_bits(model.mask.data(), begin, end);
}

// Marks the lines first through last as lines of a definition.
inline void mark_definition_lines(SourceModel& model, Index first, Index last) {
  const auto end = static_cast<std::size_t>(last) + 1;
  if (model.definition_lines.size() * 64 < end) model.definition_lines.resize(end / 64 + 1, 0);
  set_bits(model.definition_lines.data(), static_cast<std::size_t>(first), end);
}

// Makes `text` the source model's text, every carriage return that stands
// right before a newline dropped, with its mask all clear.
void take_text(SourceModel& model, TextBuffer text);

}  // namespace rfpp
