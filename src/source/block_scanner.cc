#include "source/block_scanner.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "driver/block_kernels.h"
#include "driver/memory.h"
#include "driver/text_search.h"
#include "source/lexical_rules.h"
#include "source/source_model.h"

namespace rfpp {

namespace {

constexpr std::size_t block_size = 64;
constexpr std::size_t nowhere = static_cast<std::size_t>(-1);

// The text in blocks of 64 characters; the last, partial block is read from
// a copy padded with NULs, which no rule stops at.
struct Blocks {
  std::string_view text;
  std::size_t full_end = 0;  // where the full blocks end
  char last[block_size] = {};

  explicit Blocks(std::string_view source) : text(source) {
    full_end = text.size() - text.size() % block_size;
    std::memcpy(last, text.data() + full_end, text.size() - full_end);
  }
  const char* at(std::size_t base) const { return base < full_end ? text.data() + base : last; }
};

// Upper bound and likely number of definitions: the lines that begin with
// '.', and those among them where a name follows at once.
struct HeaderCounts {
  std::size_t possible = 0;
  std::size_t likely = 0;
};

// Fills source_lines with the start of every line, none yet in a definition,
// and counts the lines that may begin a definition.
HeaderCounts list_lines(const Blocks& blocks) {
  const std::string_view text = blocks.text;
  const BlockKernels& simd = kernels();
  std::size_t newline_count = 0;
  for (std::size_t base = 0; base < text.size(); base += block_size) {
    newline_count += simd.newline_count(blocks.at(base));
  }
  // Fresh memory: every line starts as {0, 0}, the first one as it stays.
  decltype(source_lines)(newline_count + 1).swap(source_lines);
  SourceLine* next_line = source_lines.data() + 1;
  HeaderCounts headers;
  const auto count_header = [&text, &headers](std::size_t begin) {
    if (begin >= text.size() || text[begin] != '.') return;
    ++headers.possible;
    headers.likely += begin + 1 < text.size() && is_identifier_char(text[begin + 1]);
  };
  count_header(0);
  for (std::size_t base = 0; base < text.size(); base += block_size) {
    for (std::uint64_t newlines = simd.newlines(blocks.at(base)); newlines != 0;
         newlines &= newlines - 1) {
      const std::size_t begin = base + static_cast<std::size_t>(__builtin_ctzll(newlines)) + 1;
      *next_line++ = SourceLine{begin, 0};
      count_header(begin);
    }
  }
  return headers;
}

// The scan in progress. Lines are listed beforehand; the scan stops only at
// characters that can change its state, and what the rules remember of the
// characters in between (the last non-blank character, the end of the last
// content) is found by looking back from the stop that needs it.
struct BlockScan {
  std::string_view text;
  LexicalState state = LexicalState::code;
  Index brace_depth = 0;
  bool function_open = false;
  bool refinement_open = false;
  std::size_t function_first_refinement = 0;
  Index function_open_line = 0;
  Index header_line = 0;                // the line of the open definition's header
  std::size_t masked_from = 0;          // where the open comment or literal began
  std::size_t delimiter_end = nowhere;  // the character that completed the last comment delimiter
  std::size_t raw_delimiter_begin = 0;
  std::size_t raw_delimiter_size = 0;
  std::size_t raw_content_begin = 0;
  Index line = 0;  // the line of the last stop that asked for its line
  // The last character before nonblank_until that is neither a space nor a
  // newline (0: none).
  std::size_t nonblank_until = 0;
  unsigned char nonblank = 0;
  // Where the last character before content_until that is neither a space, a
  // newline nor a '.' ends: its line, and the column after it.
  std::size_t content_until = 0;
  Index content_line = 0;
  Index content_column = 0;
};

// The classes of the characters of one block, kept while the scan is in it,
// and the dots among them that begin a line.
struct BlockClasses {
  std::size_t base = nowhere;
  ScanClasses classes{};
  std::uint64_t line_dots = 0;
};

// The characters the scan stops at in its current state, in the block at
// `base`: those that may end the state or, in code, begin another; in code
// also every '.' inside a definition (one may end it) and, outside, every
// '.' that begins a line (one may begin a definition).
std::uint64_t stops_in_block(const BlockScan& s, const Blocks& blocks, std::size_t base,
                             BlockClasses& block) {
  const ScanClasses& c = block.classes;
  if (block.base != base) {
    block.base = base;
    kernels().scan_classes(blocks.at(base), block.classes);
    const std::uint64_t after_newline = base > 0 && s.text[base - 1] == '\n' ? 1 : 0;
    block.line_dots = c.dot & ((c.newline << 1) | after_newline);
  }
  switch (s.state) {
    case LexicalState::code:
      return c.double_quote | c.single_quote | c.slash | c.open_brace | c.close_brace |
             (s.refinement_open ? c.dot : block.line_dots);
    case LexicalState::block_comment:
      return c.slash;
    case LexicalState::line_comment:
      return c.newline;
    case LexicalState::string_literal:
      return c.double_quote | c.backslash;
    case LexicalState::char_constant:
      return c.single_quote | c.backslash;
    case LexicalState::raw_string:
      return c.double_quote;
  }
  return 0;
}

// The line that holds the character at `at`, at or after the last one asked for.
Index line_of(BlockScan& s, std::size_t at) {
  s.line = line_holding(s.line, at);
  return s.line;
}

// The last character before `at` that is neither a space nor a newline; `at`
// never decreases from one call to the next.
unsigned char last_nonblank_before(BlockScan& s, std::size_t at) {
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

// Finds where the last content before `at`, which lies on line `line`, ends.
void find_last_content(BlockScan& s, std::size_t at, Index line) {
  for (std::size_t q = at; q > s.content_until;) {
    const char c = s.text[--q];
    if (c == '\n') {
      --line;
    } else if (c != ' ' && c != '.') {
      s.content_line = line;
      s.content_column = static_cast<Index>(q + 1 - line_begin(line));
      break;
    }
  }
  s.content_until = at;
}

// The newline that ends the line at `from` when only spaces come before it,
// or nowhere.
std::size_t newline_after_spaces(const BlockScan& s, std::size_t from) {
  while (from < s.text.size() && s.text[from] == ' ') ++from;
  return from < s.text.size() && s.text[from] == '\n' ? from : nowhere;
}

// The open definition ends with the newline at `at`, whose line's last
// non-blank character is '.'.
void end_definition(BlockScan& s, std::size_t at) {
  const Index line = line_of(s, at);
  find_last_content(s, at, line);
  Refinement& refinement = refinements.back();
  refinement.end_line = s.content_line;
  refinement.end_column = s.content_column;
  s.refinement_open = false;
  for (Index l = s.header_line; l <= line; ++l) {
    source_lines[static_cast<std::size_t>(l)].in_refinement = 1;
  }
}

constexpr StopSet name_stops = stop_set(" \t\n{}");

// Reads the header of a definition whose '.' is at `dot`: the name follows
// after any spaces and ends before the first space, tab or newline. Returns
// where the scan goes on, or nowhere to give up.
std::size_t read_header(BlockScan& s, std::size_t dot) {
  const std::string_view text = s.text;
  std::size_t at = dot + 1;
  while (at < text.size() && text[at] == ' ') ++at;
  const std::size_t name_begin = at;
  at = find_first_of(text, at, text.size(), name_stops);
  // Braces in a name still count: rare, left to the one-by-one scan.
  if (at < text.size() && (text[at] == '{' || text[at] == '}')) return nowhere;
  // A file that ends in a header ends inside its function body: an error.
  if (at == text.size()) return nowhere;
  s.refinement_open = true;
  s.header_line = line_of(s, dot);
  // The open definition is the table's last entry; its end is filled in when
  // it ends.
  refinements.push_back(Refinement{});
  Refinement& refinement = refinements.back();
  refinement.name = text.substr(name_begin, at - name_begin);
  if (text[at] == '\n') {
    refinement.start_line = s.header_line + 1;
    refinement.start_column = 0;
  } else {
    refinement.start_line = s.header_line;
    refinement.start_column = static_cast<Index>(at + 1 - line_begin(s.header_line));
  }
  refinement.function_start_line = s.function_open_line;
  // The header's own '.', or a name that ends in one, ends the definition
  // at once when only spaces follow on the line.
  const std::string_view name = refinement.name;
  if (name.empty() || name.back() == '.') {
    const std::size_t newline = newline_after_spaces(s, at);
    if (newline != nowhere) {
      end_definition(s, newline);
      return newline + 1;
    }
  }
  return at;
}

void open_span(BlockScan& s, LexicalState state, std::size_t from) {
  s.state = state;
  s.masked_from = from;
}

// The span open since masked_from closes with the character at `at`.
void close_span(BlockScan& s, std::size_t at) {
  s.state = LexicalState::code;
  mark_masked(s.masked_from, at + 1);
}

// The stop at `at` in code. Returns where the scan goes on, or nowhere.
std::size_t stop_in_code(BlockScan& s, std::size_t at) {
  const std::string_view text = s.text;
  switch (text[at]) {
    case '.':
      if (s.refinement_open) {
        // A line whose last non-blank character is '.' ends the definition.
        const std::size_t newline = newline_after_spaces(s, at + 1);
        if (newline == nowhere) return at + 1;
        end_definition(s, newline);
        return newline + 1;
      }
      // A '.' that begins a line inside a function body begins a definition.
      return s.function_open ? read_header(s, at) : at + 1;
    case '"':
      if (opens_raw_string(text, at)) {
        // The delimiter runs up to the first '('.
        const std::size_t open = text.find('(', at + 1);
        if (open == std::string_view::npos) return nowhere;
        open_span(s, LexicalState::raw_string, at);
        s.raw_delimiter_begin = at + 1;
        s.raw_delimiter_size = open - (at + 1);
        s.raw_content_begin = open + 1;
        return open + 1;
      }
      open_span(s, LexicalState::string_literal, at);
      return at + 1;
    case '\'':
      if (!is_digit_separator(text, at)) open_span(s, LexicalState::char_constant, at);
      return at + 1;
    case '/':
      // A '/' that closed a comment does not also open one.
      if (at != s.delimiter_end && at + 1 < text.size()) {
        if (text[at + 1] == '*') {
          open_span(s, LexicalState::block_comment, at);
          s.delimiter_end = at + 1;
          return at + 2;
        }
        if (text[at + 1] == '/') {
          open_span(s, LexicalState::line_comment, at);
          s.delimiter_end = at + 1;
          return at + 2;
        }
      }
      return at + 1;
    case '{':
      ++s.brace_depth;
      if (!s.function_open && last_nonblank_before(s, at) == ')') {
        s.function_first_refinement = refinements.size();
        s.function_open_line = line_of(s, at);
        s.function_open = true;
      }
      return at + 1;
    case '}':
      --s.brace_depth;
      if (s.brace_depth < 0) return nowhere;
      if (s.function_open && s.brace_depth == 0) {
        // The function body closes inside a definition: an error.
        if (s.refinement_open) return nowhere;
        const Index line = line_of(s, at);
        for (std::size_t i = s.function_first_refinement; i < refinements.size(); ++i) {
          refinements[i].function_end_line = line;
        }
        s.function_open = false;
      }
      return at + 1;
    default:
      return at + 1;
  }
}

// The stop at `at` outside code. Returns where the scan goes on, or nowhere.
std::size_t stop_outside_code(BlockScan& s, std::size_t at) {
  const std::string_view text = s.text;
  switch (s.state) {
    case LexicalState::block_comment:
      if (text[at - 1] == '*' && at - 1 != s.delimiter_end) {
        close_span(s, at);
        s.delimiter_end = at;
      }
      return at + 1;
    case LexicalState::line_comment:
      close_span(s, at);
      // The comment's last non-blank character, when it is '.', is the last
      // one before the newline of a following line of spaces: that newline
      // ends an open definition.
      if (s.refinement_open && last_nonblank_before(s, at) == '.') {
        const std::size_t newline = newline_after_spaces(s, at + 1);
        if (newline != nowhere) {
          end_definition(s, newline);
          return newline + 1;
        }
      }
      return at + 1;
    case LexicalState::string_literal:
    case LexicalState::char_constant:
      // A backslash escapes the next character, whatever it is.
      if (text[at] == '\\') return at + 2;
      close_span(s, at);
      return at + 1;
    case LexicalState::raw_string: {
      // A ')' and the delimiter right before this '"' end the literal.
      const std::size_t size = s.raw_delimiter_size;
      if (at >= s.raw_content_begin + size + 1 && text[at - size - 1] == ')' &&
          text.compare(at - size, size, text, s.raw_delimiter_begin, size) == 0) {
        close_span(s, at);
      }
      return at + 1;
    }
    case LexicalState::code:
      break;
  }
  return stop_in_code(s, at);
}

}  // namespace

bool scan_in_blocks() {
  const Blocks blocks(source_text);
  const HeaderCounts headers = list_lines(blocks);
  reserve_large(refinements, headers.possible);
  prefault_in_background(refinements.data(), headers.likely * sizeof(Refinement));

  BlockScan s;
  s.text = source_text;
  BlockClasses block;
  const std::size_t size = source_text.size();
  std::size_t from = 0;  // the next character to look at
  while (from < size) {
    const std::size_t base = from - from % block_size;
    std::uint64_t stops = stops_in_block(s, blocks, base, block) & (~std::uint64_t{0} << (from - base));
    from = base + block_size;
    while (stops != 0) {
      const std::size_t at = base + static_cast<std::size_t>(__builtin_ctzll(stops));
      const LexicalState state = s.state;
      const bool refinement_open = s.refinement_open;
      const std::size_t next =
          state == LexicalState::code ? stop_in_code(s, at) : stop_outside_code(s, at);
      if (next == nowhere) return false;
      if (next >= base + block_size) {
        from = next;
        break;
      }
      if (s.state != state || s.refinement_open != refinement_open) {
        stops = stops_in_block(s, blocks, base, block);
      }
      stops &= ~std::uint64_t{0} << (next - base);
    }
  }
  // End of file inside a comment, a literal or a function body: an error.
  return s.state == LexicalState::code && !s.function_open;
}

}  // namespace rfpp
