#pragma once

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

// An offset into a source's text, which holds fewer than 2^32 characters
// (the scanner refuses a longer one).
using Offset = std::uint32_t;
inline constexpr std::size_t max_text_size = std::size_t{0xFFFFFFFF} - 1;

// One refinement definition, as offsets into the text. Its definition runs
// from the '.' that begins its header line through the newline that ends it;
// its body is text[body_begin, body_end), empty when body_end does not lie
// after body_begin. It is visible from the beginning of the line of its
// function body's '{' through the end of the line the body closes on:
// function_end is that line's newline, or the end of the text.
struct Refinement {
  Offset name_begin;  // the name: text[name_begin, name_begin + name_size)
  Offset name_size;
  Offset body_begin;
  Offset body_end;
  Offset header_begin;
  Offset definition_end;
  Offset function_begin;
  Offset function_end;
};
// Half the size of one of eight 64-bit offsets: the table of a source dense
// with definitions is the larger part of the memory a run touches after its
// text (a tenth less in all on a 32 MB source of many functions).
static_assert(sizeof(Refinement) == 32);

// Which braces make the function bodies in which refinements are defined.
enum class FunctionBodies {
  // A '{' whose last non-blank character before it (blanks: space and
  // newline) is ')'; the body lasts until the file's brace depth is back at 0.
  dialect,
  // A '{' after the head of a C++ function (see ends_function_head); the body
  // ends at its own '}'. A member or qualified name (after '.', '->' or
  // '::' on its line) is never a use.
  cxx,
};

// A source file as the scanner found it.
struct SourceModel {
  FunctionBodies bodies = FunctionBodies::dialect;  // the rule it was scanned with
  // The whole file, carriage returns before newlines dropped: a view of
  // `storage`.
  TextBuffer storage;
  std::string_view text;
  // One bit per character (bit i % 64 of word i / 64): set for a character
  // inside a comment, a string literal or a character constant, delimiters
  // included.
  ZeroedWords mask;
  std::vector<Refinement> refinements;  // in the order of their definitions
  // Each '.' in code that begins a line, outside every function body, with a
  // name character other than a digit after it: perhaps a definition where
  // the rule for function bodies sees none.
  std::vector<Offset> stray_headers;
  bool is_masked(std::size_t offset) const { return (mask[offset / 64] >> (offset % 64)) & 1; }

  std::string_view name_of(const Refinement& refinement) const {
    return slice(text, refinement.name_begin, refinement.name_begin + refinement.name_size);
  }
};

// Whether the word at text[at] is a member or qualified name: the nearest
// character before it on its line that is neither a space nor a tab is '.'
// (not the last of "..."), the '>' of "->" or the second ':' of "::".
inline bool is_member_name(std::string_view text, std::size_t at) {
  std::size_t q = at;
  while (q > 0 && (text[q - 1] == ' ' || text[q - 1] == '\t')) --q;
  if (q == 0) return false;
  const char c = text[q - 1];
  const char before = q >= 2 ? text[q - 2] : '\0';
  if (c == '.') return !(before == '.' && q >= 3 && text[q - 3] == '.');
  return (c == '>' && before == '-') || (c == ':' && before == ':');
}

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
