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
#include "util/zeroed_words.h"

namespace rfpp {

// Line indices count from 0.
using Index = std::int64_t;

// One refinement definition, as offsets into the text. Its definition runs
// from the '.' that begins its header line through the newline that ends it;
// its body is text[body_begin, body_end), empty when body_end does not lie
// after body_begin. It is visible from the beginning of the line of its
// function body's '{' through the end of the line the body closes on:
// function_end is that line's newline, or the end of the text.
struct Refinement {
  std::size_t name_begin;  // the name: text[name_begin, name_begin + name_size)
  std::size_t name_size;
  std::size_t body_begin;
  std::size_t body_end;
  std::size_t header_begin;
  std::size_t definition_end;
  std::size_t function_begin;
  std::size_t function_end;
};

// A source file as the scanner found it.
struct SourceModel {
  // The whole file, carriage returns before newlines dropped: a view of
  // `storage`.
  TextBuffer storage;
  std::string_view text;
  // One bit per character (bit i % 64 of word i / 64): set for a character
  // inside a comment, a string literal or a character constant, delimiters
  // included.
  ZeroedWords mask;
  std::vector<Refinement> refinements;  // in the order of their definitions
  // Where each line begins, listed by list_lines only when line numbers are
  // wanted (line directives, the line map). A line's text runs up to the next
  // line's begin (the last line: to the end of the text), newline included.
  std::vector<std::uint64_t> lines;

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
    const auto after = std::upper_bound(lines.begin(), lines.end(), offset);
    return static_cast<Index>(after - lines.begin()) - 1;
  }

  bool is_masked(std::size_t offset) const { return (mask[offset / 64] >> (offset % 64)) & 1; }

  std::string_view name_of(const Refinement& refinement) const {
    return slice(text, refinement.name_begin, refinement.name_begin + refinement.name_size);
  }
};

// Lists the lines of the model's text, once.
void list_lines(SourceModel& model);

// The line of text[offset] counted from the start of the text, for messages:
// the number of newlines before it.
Index line_number(const SourceModel& model, std::size_t offset);

// Sets the mask bits of text[begin, end).
inline void mark_masked(SourceModel& model, std::size_t begin, std::size_t end) {
  set_bits(model.mask.data(), begin, end);
}

// Makes `text` the source model's text, every carriage return that stands
// right before a newline dropped, with its mask all clear.
void take_text(SourceModel& model, TextBuffer text);

}  // namespace rfpp
