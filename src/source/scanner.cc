#include "source/scanner.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>

#include "source/function_heads.h"
#include "source/lexical_rules.h"
#include "source/messages.h"
#include "util/byte_classes.h"
#include "util/char_classes.h"
#include "util/huge_pages.h"
#include "util/text.h"

namespace rfpp {

namespace {

// The scan goes through the text 64 characters at a time (a whole run with
// the character-by-character scanner of the tests takes 2.2 to 3.6 times as
// long on 32 MB sources). It stops only at
// the characters of code that can change what it knows: quotes, slashes,
// braces and dots (inside a definition any dot, outside one a dot that begins
// a line); a backslash acts only inside literals. A stop that opens a
// comment or a literal looks for its end right away and the scan goes on
// after it (2.6 % of the instructions on sources of many functions, 13 % on
// one heavy with comments and literals, against stopping inside). What the rules remember of the characters in between
// (the last character that is not a blank, the end of the last content) is found by looking back from the stop that
// needs it. Places are kept as offsets: no line is counted unless a message names one.
//
// A function body ends at the first character the rules look at, outside
// comments, literals and the headers of definitions, where the brace depth is
// back at its closing depth: 0, or with C++'s function bodies the depth
// before its '{'. That is its closing '}', unless braces that close nothing
// came before: then, while the depth is not above the closing depth, the scan
// stops at every character.

constexpr std::size_t nowhere = static_cast<std::size_t>(-1);
constexpr Index no_function_depth = std::numeric_limits<Index>::min();

// The classes of the characters of the block being scanned.
struct BlockClasses {
  std::size_t base = nowhere;
  std::uint64_t newline = 0;
  // Where the scan stops in code: outside a definition (quotes, slashes,
  // braces and dots that begin a line) and inside one (any dot).
  std::uint64_t code_stops[2] = {};
};

struct Scan {
  SourceModel& model;
  std::string_view text;
  FunctionBodies bodies;
  char spare[block_size] = {};  // the last, partial block
  BlockClasses block;
  // Newlines, dots, and quotes, slashes and braces, where the processor can
  // tell them apart by table lookups; then classified for up to
  // chunk_blocks blocks at a time, [chunk_base, chunk_end), three masks each.
  std::optional<ByteClasses> classes = ByteClasses::make({char_set("\n"), char_set("."), char_set("\"'/{}")});
  static constexpr std::size_t chunk_blocks = 32;
  std::size_t chunk_base = 0;
  std::size_t chunk_end = 0;
  std::uint64_t chunk[3 * chunk_blocks];

  LexicalState state = LexicalState::code;
  Index brace_depth = 0;
  bool function_open = false;
  bool refinement_open = false;
  std::size_t function_first_refinement = 0;
  std::size_t function_open_at = 0;  // the open function body's '{'
  // The brace depth that closes the open function body; with none open, a
  // depth the braces never reach.
  Index function_close_depth = no_function_depth;
  std::size_t masked_from = 0;          // where the open comment or literal began
  std::size_t delimiter_end = nowhere;  // the character that completed the last comment delimiter
  // The last character before nonblank_until that is neither a space nor a
  // newline (0: none).
  std::size_t nonblank_until = 0;
  unsigned char nonblank = 0;
  // Where the last character before content_until that is neither a space, a
  // newline nor a '.' ends: the offset after it.
  std::size_t content_until = 0;
  std::size_t content_end = 0;
  Status error;

  Scan(SourceModel& scanned, FunctionBodies rule) : model(scanned), text(scanned.text), bodies(rule) {}
};

// While a function body is open at a depth not above its closing depth,
// every character may end it.
bool every_char_stops(const Scan& s) { return s.brace_depth <= s.function_close_depth; }

// Classifies the characters of the block at `base`.
void enter_block(Scan& s, std::size_t base) {
  BlockClasses& c = s.block;
  // Blocks are entered in order, so the character before this block is the
  // last one of the block before: bit 63 of its newline mask. The text's
  // first character begins a line too.
  const std::uint64_t after_newline = base == 0 ? 1 : c.newline >> 63;
  c.base = base;
  std::uint64_t dot = 0;
  std::uint64_t special = 0;  // quotes, slashes and braces
  if (s.classes) {
    if (base >= s.chunk_end) {
      // The whole blocks that follow, or else the last one.
      const std::size_t blocks = std::min((s.text.size() - base) / block_size, Scan::chunk_blocks);
      s.classes->classify(text_block(s.text, base, s.spare), std::max<std::size_t>(blocks, 1), s.chunk);
      s.chunk_base = base;
      s.chunk_end = base + std::max<std::size_t>(blocks, 1) * block_size;
    }
    const std::uint64_t* const masks = s.chunk + 3 * ((base - s.chunk_base) / block_size);
    c.newline = masks[0];
    dot = masks[1];
    special = masks[2];
  } else {
    const Block bytes = load_text_block(s.text, base, s.spare);
    c.newline = char_mask(bytes, '\n');
    dot = char_mask(bytes, '.');
    special = any_char_mask(bytes, "\"'/{}");
  }
  c.code_stops[0] = special | (dot & ((c.newline << 1) | after_newline));
  c.code_stops[1] = special | dot;
}

// The characters of the current block where the scan stops.
std::uint64_t stops_in_block(const Scan& s) {
  const BlockClasses& c = s.block;
  if (every_char_stops(s)) {
    const std::size_t left = s.text.size() - c.base;
    return left < block_size ? (std::uint64_t{1} << left) - 1 : ~std::uint64_t{0};
  }
  return c.code_stops[s.refinement_open];
}

// The last character before `at` that is neither a space nor a newline; `at`
// never decreases from one call to the next.
unsigned char last_nonblank_before(Scan& s, std::size_t at) {
  for (std::size_t q = at; q > s.nonblank_until;) {
    const char c = s.text[--q];
    if (c != ' ' && c != '\n') {
      s.nonblank = static_cast<unsigned char>(c);
      break;
    }
  }
  s.nonblank_until = at;
  return s.nonblank;
}

// Finds where the last content before `at` ends.
[[gnu::always_inline]] inline void find_last_content(Scan& s, std::size_t at) {
  for (std::size_t q = at; q > s.content_until;) {
    const char c = s.text[--q];
    if (c != ' ' && c != '.' && c != '\n') {
      s.content_end = q + 1;
      break;
    }
  }
  s.content_until = at;
}

// The newline that ends the line at `from` when only spaces come before it,
// or nowhere. Jumping to it skips only spaces, which change nothing unless
// every character stops the scan: then there is no jump.
std::size_t newline_after_spaces(const Scan& s, std::size_t from) {
  if (every_char_stops(s)) return nowhere;
  while (from < s.text.size() && s.text[from] == ' ') ++from;
  return from < s.text.size() && s.text[from] == '\n' ? from : nowhere;
}

// The open definition ends with the newline at `at`, whose line's last
// non-blank character is '.'; its body's last content comes before
// `content_before`, which is `at` or that '.'. Inlined into its callers: a
// call cost more than the work when it was not.
[[gnu::always_inline]] inline void end_definition(Scan& s, std::size_t at, std::size_t content_before) {
  find_last_content(s, content_before);
  Refinement& refinement = s.model.refinements.back();
  refinement.body_end = s.content_end;
  refinement.definition_end = at;
  s.refinement_open = false;
}

// Reads the header of a definition whose '.' is at `dot`: the name follows
// after any spaces and ends before the first space, tab or newline. Returns
// where the scan goes on: at the character that ended the name.
std::size_t read_header(Scan& s, std::size_t dot) {
  const std::string_view text = s.text;
  std::size_t at = dot + 1;
  while (at < text.size() && text[at] == ' ') ++at;
  const std::size_t name_begin = at;
  // Braces in a name count as any other braces of code: the search for its
  // end stops at them too.
  for (at = find_first_of(text, at, text.size(), " \t\n{}"); at < text.size() && (text[at] == '{' || text[at] == '}');
       at = find_first_of(text, at + 1, text.size(), " \t\n{}")) {
    s.brace_depth += text[at] == '{' ? 1 : -1;
  }
  s.refinement_open = true;
  // The open definition is the table's last entry; its end is filled in when
  // it ends.
  std::vector<Refinement>& refinements = s.model.refinements;
  if (refinements.size() == refinements.capacity()) reserve_in_huge_pages(refinements, refinements.size() * 2);
  Refinement& refinement = refinements.emplace_back();
  refinement.name_begin = name_begin;
  refinement.name_size = at - name_begin;
  refinement.body_begin = std::min(at + 1, text.size());
  refinement.header_begin = dot;
  // The header's own '.', or a name that ends in one, ends the definition at
  // once when only spaces follow on the line.
  if (refinement.name_size == 0 || text[at - 1] == '.') {
    const std::size_t newline = newline_after_spaces(s, at);
    if (newline != nowhere) {
      end_definition(s, newline, newline);
      return newline + 1;
    }
  }
  return at;
}

void open_span(Scan& s, LexicalState state, std::size_t from) {
  s.state = state;
  s.masked_from = from;
}

// The span open since masked_from closes with the character at `at`.
void close_span(Scan& s, std::size_t at) {
  s.state = LexicalState::code;
  mark_masked(s.model, s.masked_from, at + 1);
}

// The error for a function body that ends, on the line that begins at
// `line_from`, while a definition is open. Kept out of the scan's loop.
[[gnu::cold, gnu::noinline]] void definition_left_open(Scan& s, std::size_t line_from) {
  const Refinement& open = s.model.refinements.back();
  s.error = pointing_at(
      fatal_error(line_number(s.model, line_from), end_of_function_in_definition), s.model, open.header_begin,
      "definition of refinement '" + std::string(s.model.name_of(open)) + "' still open where its function body ends");
}

// The function body ends at `at`: an error when a definition is still open.
// A newline counts as standing on the line it begins.
bool close_function(Scan& s, std::size_t at) {
  const std::size_t line_from = at + (s.text[at] == '\n' ? 1 : 0);
  if (s.refinement_open) {
    definition_left_open(s, line_from);
    return false;
  }
  // The lines the body begins and ends on are looked for only when it defines
  // refinements. No two such bodies open on one line, nor close on one, so
  // these searches pass over each character once at most.
  std::vector<Refinement>& refinements = s.model.refinements;
  if (s.function_first_refinement < refinements.size()) {
    const std::size_t begin = line_begin_before(s.text, s.function_open_at);
    const std::size_t end = find_first_of(s.text, line_from, s.text.size(), "\n");
    for (std::size_t i = s.function_first_refinement; i < refinements.size(); ++i) {
      refinements[i].function_begin = begin;
      refinements[i].function_end = end;
    }
  }
  s.function_open = false;
  s.function_close_depth = no_function_depth;
  return true;
}

// Whether the '{' at `at`, read while no function body is open, opens one.
bool opens_function_body(Scan& s, std::size_t at) {
  if (s.bodies == FunctionBodies::cxx) return ends_function_head(s.model, at);
  return last_nonblank_before(s, at) == ')';
}

// The comment or literal just opened ends in text[from, ...): closes it and
// returns where the scan goes on after it. Without an end it stays open, and
// the scan goes on at the end of the text.
[[gnu::always_inline]] inline std::size_t close_span_after(Scan& s, std::size_t from) {
  const std::string_view text = s.text;
  const std::size_t size = text.size();
  switch (s.state) {
    case LexicalState::block_comment:
      // A '/' right after a '*' ends it, unless that '*' is the opener's.
      for (std::size_t at = find_first_of(text, from, size, "/"); at < size;
           at = find_first_of(text, at + 1, size, "/")) {
        if (text[at - 1] == '*' && at - 1 != s.delimiter_end) {
          close_span(s, at);
          s.delimiter_end = at;
          return at + 1;
        }
      }
      return size;
    case LexicalState::line_comment: {
      const std::size_t at = find_first_of(text, from, size, "\n");
      if (at == size) return size;
      close_span(s, at);
      // The comment's last non-blank character, when it is '.', is the last
      // one before the newline of a following line of spaces: that newline
      // ends an open definition.
      if (s.refinement_open && last_nonblank_before(s, at) == '.') {
        const std::size_t newline = newline_after_spaces(s, at + 1);
        if (newline != nowhere) {
          end_definition(s, newline, newline);
          return newline + 1;
        }
      }
      return at + 1;
    }
    case LexicalState::string_literal:
    case LexicalState::char_constant:
      // A backslash escapes the next character, whatever it is. A newline
      // that none escapes ends the literal before it, as compilers end one
      // (an apostrophe in prose that a compiler skips must not run on to the
      // end of the file), and is code: it may end a definition, and what
      // follows is looked at as code.
      for (std::size_t at = from; at < size; at += 2) {
        at = s.state == LexicalState::string_literal ? find_first_of(text, at, size, "\"\\\n")
                                                     : find_first_of(text, at, size, "'\\\n");
        if (at == size) break;
        if (text[at] == '\n') {
          s.state = LexicalState::code;
          mark_masked(s.model, s.masked_from, at);
          // Where every character stops the scan, the newline is looked at
          // as the next stop; else here, as it may end a definition.
          if (!every_char_stops(s) && s.refinement_open && last_nonblank_before(s, at) == '.') {
            end_definition(s, at, at);
            return at + 1;
          }
          return at;
        }
        if (text[at] != '\\') {
          close_span(s, at);
          return at + 1;
        }
      }
      return size;
    case LexicalState::raw_string: {
      // A ')' and the delimiter right before a '"' end the literal. The
      // delimiter runs from after the opening quote up to the '(' before
      // `from`.
      const std::size_t delimiter_begin = s.masked_from + 1;
      const std::size_t delimiter = from - 1 - delimiter_begin;
      for (std::size_t at = find_first_of(text, from, size, "\""); at < size;
           at = find_first_of(text, at + 1, size, "\"")) {
        if (at >= from + delimiter + 1 && text[at - delimiter - 1] == ')' &&
            text.compare(at - delimiter, delimiter, text, delimiter_begin, delimiter) == 0) {
          close_span(s, at);
          return at + 1;
        }
      }
      return size;
    }
    case LexicalState::code:
      break;
  }
  return from;
}

// The stop at `at` in code. Returns where the scan goes on, or nowhere on an
// error. A comment or a literal it opens is passed over whole.
std::size_t stop_in_code(Scan& s, std::size_t at) {
  const std::string_view text = s.text;
  const char c = text[at];
  switch (c) {
    case '{':
      ++s.brace_depth;
      break;
    case '}':
      --s.brace_depth;
      break;
    // A quote that opens a literal is not looked at further.
    case '"':
      if (opens_raw_string(text, at)) {
        // The delimiter runs up to the first '('; without one the literal
        // runs to the end of the file.
        open_span(s, LexicalState::raw_string, at);
        const std::size_t open = text.find('(', at + 1);
        if (open == std::string_view::npos) return text.size();
        return close_span_after(s, open + 1);
      }
      open_span(s, LexicalState::string_literal, at);
      return close_span_after(s, at + 1);
    case '\'':
      if (is_digit_separator(text, at)) break;
      open_span(s, LexicalState::char_constant, at);
      return close_span_after(s, at + 1);
    case '.':
      if (s.function_open && !s.refinement_open && (at == 0 || text[at - 1] == '\n')) {
        return read_header(s, at);
      }
      if (!s.function_open && (at == 0 || text[at - 1] == '\n') && at + 1 < text.size() &&
          is_identifier_char(text[at + 1]) && (text[at + 1] < '0' || text[at + 1] > '9')) {
        s.model.stray_headers.push_back(static_cast<Offset>(at));
      }
      break;
    default:
      break;
  }

  if (s.function_open) {
    if (c == '\n' && s.refinement_open && last_nonblank_before(s, at) == '.') {
      end_definition(s, at, at);
      return at + 1;
    }
    if (s.brace_depth == s.function_close_depth) {
      if (!close_function(s, at)) return nowhere;
      // The same character, now outside any function body, is looked at below.
    } else if (c == '.' && s.refinement_open) {
      // A line whose last non-blank character is '.' ends the definition.
      const std::size_t newline = newline_after_spaces(s, at + 1);
      if (newline == nowhere) return at + 1;
      end_definition(s, newline, at);
      return newline + 1;
    }
  }
  if (c == '{' && !s.function_open && opens_function_body(s, at)) {
    s.function_first_refinement = s.model.refinements.size();
    s.function_open_at = at;
    s.function_open = true;
    s.function_close_depth = s.bodies == FunctionBodies::cxx ? s.brace_depth - 1 : 0;
  }
  // A '/' that closed a comment does not also open one.
  if (c == '/' && at != s.delimiter_end && at + 1 < text.size()) {
    if (text[at + 1] == '*') {
      open_span(s, LexicalState::block_comment, at);
      s.delimiter_end = at + 1;
      return close_span_after(s, at + 2);
    }
    if (text[at + 1] == '/') {
      open_span(s, LexicalState::line_comment, at);
      s.delimiter_end = at + 1;
      return close_span_after(s, at + 2);
    }
  }
  return at + 1;
}

// The error for a file that ends inside a comment, a literal or a function
// body, if it does.
[[gnu::cold, gnu::noinline]] Status end_of_file_reached(const Scan& s) {
  // Lines are counted only for a message.
  if (s.state == LexicalState::code && !s.function_open) return success();
  // The line where the open comment or literal began.
  const Status error =
      end_of_file_error(s.state, line_number(s.model, s.text.size()) + 1, line_number(s.model, s.masked_from),
                        s.function_open, line_number(s.model, s.function_open_at));
  switch (s.state) {
    case LexicalState::string_literal:
    case LexicalState::raw_string:
      return pointing_at(error, s.model, s.masked_from, "string literal not closed at the end of the file");
    case LexicalState::char_constant:
      return pointing_at(error, s.model, s.masked_from, "character constant not closed at the end of the file");
    case LexicalState::line_comment:
    case LexicalState::block_comment:
      return pointing_at(error, s.model, s.masked_from, "comment not closed at the end of the file");
    case LexicalState::code:
      break;
  }
  return pointing_at(error, s.model, s.function_open_at, "'}' missing: this function body is not closed");
}

Status scan(Scan& s) {
  const std::size_t size = s.text.size();
  std::size_t from = 0;  // the next character to look at
  for (std::size_t base = 0; base < size; base += block_size) {
    enter_block(s, base);
    if (from >= base + block_size) continue;
    std::uint64_t stops = stops_in_block(s) & bits_from(std::max(from, base));
    from = base + block_size;
    while (stops != 0) {
      const std::size_t at = base + lowest_bit(stops);
      const std::size_t next = stop_in_code(s, at);
      if (next == nowhere) return std::move(s.error);
      if (next >= base + block_size) {
        from = next;
        break;
      }
      // The stop may have changed where to stop: in a definition or not, and
      // whether every character stops the scan.
      stops = stops_in_block(s) & bits_from(next);
    }
  }
  return end_of_file_reached(s);
}

}  // namespace

Result<SourceModel> scan_source(TextBuffer text, FunctionBodies bodies) {
  // Offsets into the text are kept in 32 bits: a longer text is more than
  // this program holds, as when memory runs out.
  if (text.size > max_text_size) throw std::length_error("a source of 4 GiB or more");
  SourceModel model;
  model.bodies = bodies;
  take_text(model, std::move(text));
  // Room for a definition per 32 characters, to begin with; the table grows
  // when a text has more. Room costs address space only until it is filled,
  // while growing holds the old entries and the new at once: for the
  // definitions, 64 bytes each, only sources denser than that grow.
  const std::size_t size = model.text.size();
  reserve_in_huge_pages(model.refinements, size / 32 + 16);
  Scan s(model, bodies);
  Status scanned = scan(s);
  if (scanned.failed) return scanned;
  return model;
}

Result<SourceModel> scan_text(std::string_view text, FunctionBodies bodies) {
  return scan_source(copy_text(text), bodies);
}

}  // namespace rfpp
