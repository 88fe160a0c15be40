#pragma once

#include <cstddef>
#include <string_view>

#include "source/messages.h"
#include "source/source_model.h"
#include "util/char_classes.h"
#include "util/result.h"

namespace rfpp {

// Where a scan stands: in code, or inside a comment or a literal.
enum class LexicalState : unsigned char {
  code,
  block_comment,
  line_comment,
  string_literal,
  char_constant,
  raw_string,
};

// Rules both scanners apply to a quote by looking at the text before it.

// A single quote at `at` is a digit separator when the run of letters, digits,
// underscores and dots right before it is the tail of a number.
inline bool is_digit_separator(std::string_view text, std::size_t at) {
  const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t begin = at;
  while (begin > 0 && (is_identifier_char(text[begin - 1]) || text[begin - 1] == '.')) --begin;
  if (begin == at) return false;
  if (is_digit(text[begin])) return true;
  return text[begin] == '.' && begin + 1 < at && is_digit(text[begin + 1]);
}

// A double quote at `at` opens a raw string literal when the whole run of
// identifier characters right before it is a raw-string prefix.
inline bool opens_raw_string(std::string_view text, std::size_t at) {
  std::size_t begin = at;
  while (begin > 0 && is_identifier_char(text[begin - 1])) --begin;
  const std::string_view prefix = text.substr(begin, at - begin);
  return prefix == "R" || prefix == "u8R" || prefix == "uR" || prefix == "UR" || prefix == "LR";
}

// The failure for a source of `line_count` lines that ends in `state`, inside
// the comment or literal opened on line `span_line`, or in code inside the
// function body opened on line `function_open_line`; success when it ends in
// code outside any function body.
inline Status end_of_file_error(LexicalState state, Index line_count, Index span_line, bool function_open,
                                Index function_open_line) {
  switch (state) {
    case LexicalState::string_literal:
    case LexicalState::raw_string:
      return fatal_error_at(line_count, end_of_file_in_string, span_line);
    case LexicalState::char_constant:
      return fatal_error_at(line_count, end_of_file_in_char_constant, span_line);
    case LexicalState::line_comment:
      return fatal_error_at(line_count, end_of_file_in_line_comment, span_line);
    case LexicalState::block_comment:
      return fatal_error_at(line_count, end_of_file_in_block_comment, span_line);
    case LexicalState::code:
      break;
  }
  if (function_open) {
    return fatal_error_at(line_count, end_of_file_in_function, function_open_line);
  }
  return success();
}

}  // namespace rfpp
