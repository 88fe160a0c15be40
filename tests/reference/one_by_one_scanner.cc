// The reference scanner: it examines every character one at a time and
// follows the rules step by step. The production scanner, which stops only
// where the rules act, is tested and fuzzed against it.
#include "reference/one_by_one_scanner.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "source/lexical_rules.h"
#include "source/messages.h"
#include "util/char_classes.h"

namespace rfpp {

namespace {

constexpr int end_of_file = -1;
constexpr std::size_t nowhere = static_cast<std::size_t>(-1);

// Recognises C++ function heads as the code goes by (header names included),
// one character at a time (a comment counts as one blank): whether the code
// so far ends with ')' and the rest of a head, i.e. matches
//   \)B*((const|volatile|noexcept|override|final|mutable|constexpr|consteval|try)\bB*|&&?B*)*
//   (->B*[A-Za-z0-9_:<>,*&B]*)?B*
// at its end, B being a blank. Only the last ')' can begin a match, as no
// later part of a head holds one.
struct HeadMatcher {
  enum class Where { nothing, qualifiers, word, arrow, return_type };
  Where where = Where::nothing;
  std::string word;  // the word being read among the qualifiers
};

bool is_head_blank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f'; }

// A character of a name, as the rules read names; never the end of the file.
bool is_word_char(int c) { return c != end_of_file && is_identifier_char(static_cast<char>(c)); }

bool is_head_qualifier(const std::string& word) {
  static const char* const qualifiers[] = {"const",   "volatile",  "noexcept",  "override", "final",
                                           "mutable", "constexpr", "consteval", "try"};
  for (const char* q : qualifiers) {
    if (word == q) return true;
  }
  return false;
}

void feed_head(HeadMatcher& m, int c) {
  using Where = HeadMatcher::Where;
  if (c == ')') {
    m.where = Where::qualifiers;
    return;
  }
  if (m.where == Where::word) {
    if (is_word_char(c)) {
      m.word += static_cast<char>(c);
      return;
    }
    m.where = is_head_qualifier(m.word) ? Where::qualifiers : Where::nothing;
  }
  switch (m.where) {
    case Where::nothing:
      return;
    case Where::qualifiers:
      if (is_head_blank(c) || c == '&') return;
      if (is_word_char(c)) {
        m.where = Where::word;
        m.word.assign(1, static_cast<char>(c));
      } else {
        m.where = c == '-' ? Where::arrow : Where::nothing;
      }
      return;
    case Where::arrow:
      m.where = c == '>' ? Where::return_type : Where::nothing;
      return;
    case Where::return_type:
      if (!(is_word_char(c) || is_head_blank(c) || c == ':' || c == '<' || c == '>' || c == ',' || c == '*' ||
            c == '&')) {
        m.where = Where::nothing;
      }
      return;
    case Where::word:
      return;
  }
}

bool head_complete(const HeadMatcher& m) {
  using Where = HeadMatcher::Where;
  return m.where == Where::qualifiers || m.where == Where::return_type ||
         (m.where == Where::word && is_head_qualifier(m.word));
}

// The scanner's working state. The current character sits at offset next - 1
// of the text; the current line's characters so far are text[line_begin, next).
struct Scanner {
  SourceModel& model;
  std::string_view text;
  std::size_t next = 0;
  std::size_t line_begin = 0;
  int current = 0;
  unsigned char prev = 0;
  LexicalState state = LexicalState::code;
  std::size_t masked_from = 0;          // offset where the open comment or literal began
  bool escape_pending = false;          // in a literal: the current character is escaped
  std::size_t delimiter_end = nowhere;  // offset of the character that completed the last comment delimiter
  bool raw_in_delimiter = false;        // in a raw string: still reading the delimiter
  std::size_t raw_delimiter_begin = 0;
  std::size_t raw_delimiter_size = 0;
  std::size_t raw_content_begin = 0;
  unsigned char last_nonblank = 0;
  std::size_t last_content_end = 0;  // after the last character neither blank nor '.'
  Index brace_depth = 0;
  bool function_open = false;
  bool refinement_open = false;
  std::size_t function_first_refinement = 0;
  Index line_index = 0;
  Index span_open_line = 0;  // the line of the open comment or literal's first character
  Index function_open_line = 0;
  std::size_t function_line_begin = 0;
  Refinement open_refinement{};
  FunctionBodies bodies = FunctionBodies::dialect;
  Index function_close_depth = 0;
  // What the code so far ends with, for C++'s function heads; and as it was
  // before the current and the previous character were read.
  HeadMatcher head{};
  HeadMatcher head_before_current{};
  HeadMatcher head_before_prev{};
  std::vector<std::uint64_t> line_begins{};  // of the lines read to their end
};

// The line that began at line_begin has been read to its end.
void end_line(Scanner& s) { s.line_begins.push_back(s.line_begin); }

std::size_t current_offset(const Scanner& s) { return s.next - 1; }

// Reads the character at `next`: stores the line a newline completes, and
// counts braces in code.
inline void read_next(Scanner& s) {
  if (s.next == s.text.size()) {
    s.current = end_of_file;
    return;
  }
  const char c = s.text[s.next++];
  s.current = static_cast<unsigned char>(c);
  if (c == '\n') {
    end_line(s);
    ++s.line_index;
    s.line_begin = s.next;
  }
  if (s.state == LexicalState::code) {
    if (c == '{') ++s.brace_depth;
    if (c == '}') --s.brace_depth;
    s.head_before_prev = s.head_before_current;
    s.head_before_current = s.head;
    feed_head(s.head, s.current);
  }
}

// Moves on to the next character: remembers the one being left, then reads.
// A character's mask is its lexical state when it is read: the comment or
// literal it opens does not cover it yet, the one it closes still does. Those
// spans are marked whole, from opener to closer, when they close.
inline void advance(Scanner& s) {
  if (s.current != ' ' && s.current != '\n') {
    s.last_nonblank = static_cast<unsigned char>(s.current);
    if (s.current != '.') {
      s.last_content_end = s.next;
    }
  }
  s.prev = static_cast<unsigned char>(s.current);
  read_next(s);
}

// The previous character completed a comment delimiter, so it cannot also
// begin or complete another one.
bool prev_completed_delimiter(const Scanner& s) { return s.delimiter_end != nowhere && s.delimiter_end + 2 == s.next; }

void open_span(Scanner& s, LexicalState state, std::size_t from) {
  s.state = state;
  s.masked_from = from;
}

void close_span(Scanner& s) {
  s.state = LexicalState::code;
  mark_masked(s.model, s.masked_from, s.next);
}

// Whether the current character, inside a string literal or a character
// constant, is a newline that no backslash escapes: the literal ends before
// it, and it is read as code.
bool ends_literal_before(Scanner& s) {
  if (s.current != '\n' || s.escape_pending) return false;
  s.state = LexicalState::code;
  mark_masked(s.model, s.masked_from, current_offset(s));
  return true;
}

// Takes the current character inside a string literal or a character constant:
// a backslash escapes the next character, and the first unescaped `quote`
// closes the literal.
void take_literal_char(Scanner& s, char quote) {
  if (s.escape_pending) {
    s.escape_pending = false;
  } else if (s.current == '\\') {
    s.escape_pending = true;
  } else if (s.current == quote) {
    close_span(s);
  }
}

// Takes the current character inside a raw string literal: the delimiter runs
// up to the first '(', and the literal ends at the first ')' followed by the
// delimiter and a double quote.
void take_raw_string_char(Scanner& s) {
  const std::size_t at = current_offset(s);
  if (s.raw_in_delimiter) {
    if (s.current == '(') {
      s.raw_in_delimiter = false;
      s.raw_delimiter_size = at - s.raw_delimiter_begin;
      s.raw_content_begin = s.next;
    }
    return;
  }
  const std::size_t size = s.raw_delimiter_size;
  if (s.current == '"' && at >= s.raw_content_begin + size + 1 && s.text[at - size - 1] == ')' &&
      s.text.compare(at - size, size, s.text, s.raw_delimiter_begin, size) == 0) {
    close_span(s);
  }
}

// Reads a definition's header: the '.' is current, the name follows after any
// spaces and ends before the first space, tab, newline or end of file.
void read_header(Scanner& s) {
  s.refinement_open = true;
  const std::size_t header_begin = current_offset(s);
  advance(s);
  while (s.current == ' ') advance(s);
  const std::size_t name_begin = s.current == end_of_file ? s.text.size() : current_offset(s);
  while (s.current != end_of_file && s.current != '\n' && s.current != ' ' && s.current != '\t') {
    advance(s);
  }
  const std::size_t name_end = s.current == end_of_file ? s.text.size() : current_offset(s);
  s.open_refinement = Refinement{};
  s.open_refinement.name_begin = name_begin;
  s.open_refinement.name_size = name_end - name_begin;
  s.open_refinement.body_begin = s.next;
  s.open_refinement.header_begin = header_begin;
  s.open_refinement.function_begin = s.function_line_begin;
}

Status end_of_file_reached(Scanner& s) {
  end_line(s);
  const auto line_count = static_cast<Index>(s.line_begins.size());
  if (s.state != LexicalState::code) mark_masked(s.model, s.masked_from, s.text.size());
  return end_of_file_error(s.state, line_count, s.span_open_line, s.function_open, s.function_open_line);
}

// Examines characters until the end of the file or an error.
Status scan(Scanner& s) {
  advance(s);
  for (;;) {
    if (s.current == end_of_file) return end_of_file_reached(s);
    const char c = static_cast<char>(s.current);
    switch (s.state) {
      case LexicalState::block_comment:
        if (c == '/' && s.prev == '*' && !prev_completed_delimiter(s)) {
          close_span(s);
          s.delimiter_end = current_offset(s);
        }
        advance(s);
        continue;
      case LexicalState::line_comment:
        if (c == '\n') close_span(s);
        advance(s);
        continue;
      case LexicalState::string_literal:
        if (ends_literal_before(s)) break;
        take_literal_char(s, '"');
        advance(s);
        continue;
      case LexicalState::char_constant:
        if (ends_literal_before(s)) break;
        take_literal_char(s, '\'');
        advance(s);
        continue;
      case LexicalState::raw_string:
        take_raw_string_char(s);
        advance(s);
        continue;
      case LexicalState::code:
        break;
    }

    const std::size_t at = current_offset(s);
    if ((c == '*' || c == '/') && s.prev == '/' && !prev_completed_delimiter(s)) {
      // The '/' was taken for code; the comment it begins is a blank.
      s.head = s.head_before_prev;
      feed_head(s.head, ' ');
      if (c == '*') {
        open_span(s, LexicalState::block_comment, at - 1);
        s.span_open_line = s.line_index;
      } else {
        open_span(s, LexicalState::line_comment, at - 1);
        s.span_open_line = s.line_index;
      }
      s.delimiter_end = at;
      advance(s);
      continue;
    }
    if (c == '"') {
      if (opens_raw_string(s.text, at)) {
        open_span(s, LexicalState::raw_string, at);
        s.raw_in_delimiter = true;
        s.raw_delimiter_begin = at + 1;
      } else {
        open_span(s, LexicalState::string_literal, at);
        s.escape_pending = false;
      }
      s.span_open_line = s.line_index;
      advance(s);
      continue;
    }
    if (c == '\'' && !is_digit_separator(s.text, at)) {
      open_span(s, LexicalState::char_constant, at);
      s.escape_pending = false;
      s.span_open_line = s.line_index;
      advance(s);
      continue;
    }
    if (!s.function_open) {
      const bool head = s.bodies == FunctionBodies::cxx ? head_complete(s.head_before_current) : s.last_nonblank == ')';
      if (c == '{' && head) {
        s.function_first_refinement = s.model.refinements.size();
        s.function_open_line = s.line_index;
        s.function_line_begin = s.line_begin;
        s.function_open = true;
        s.function_close_depth = s.bodies == FunctionBodies::cxx ? s.brace_depth - 1 : 0;
      }
      advance(s);
      continue;
    }
    if (!s.refinement_open && c == '.' && s.prev == '\n') {
      read_header(s);
      continue;  // the character that ended the name is examined next
    }
    if (c == '\n' && s.last_nonblank == '.' && s.refinement_open) {
      s.open_refinement.body_end = s.last_content_end;
      s.open_refinement.definition_end = current_offset(s);
      s.model.refinements.push_back(s.open_refinement);
      s.refinement_open = false;
      advance(s);
      continue;
    }
    if (s.brace_depth == s.function_close_depth) {
      s.function_open = false;
      // The body closes on the current line: after a newline, the line it
      // begins. (Looked for only when there are refinements to tell, so
      // that many bodies on one line take no more than linear time.)
      if (s.function_first_refinement < s.model.refinements.size()) {
        const std::size_t line_end = std::min(s.text.find('\n', s.line_begin), s.text.size());
        for (std::size_t i = s.function_first_refinement; i < s.model.refinements.size(); ++i) {
          s.model.refinements[i].function_end = line_end;
        }
      }
      if (s.refinement_open) return fatal_error(s.line_index, "unexpected end of function");
      continue;  // the same character, now outside any function body
    }
    advance(s);
  }
}

}  // namespace

Result<SourceModel> scan_one_by_one(std::string_view text, FunctionBodies bodies) {
  SourceModel model;
  model.bodies = bodies;
  take_text(model, copy_text(text));
  Scanner s{model, model.text};
  s.bodies = bodies;
  Status scanned = scan(s);
  if (scanned.failed) return scanned;
  return model;
}

}  // namespace rfpp
