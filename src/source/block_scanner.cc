#include "source/block_scanner.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "driver/text_search.h"
#include "source/lexical_rules.h"
#include "source/source_model.h"

namespace rfpp {

namespace {

enum class LexicalState : unsigned char {
  code,
  block_comment,
  line_comment,
  string_literal,
  char_constant,
  raw_string,
};

constexpr std::size_t block_size = 64;

// Bit i set when p[i], of the 64 characters at p, is one of `Stops`.
template <char... Stops>
std::uint64_t stops_in_block(const char* p) {
  std::uint64_t bits = 0;
#if RFPP_SSE2
  for (int part = 0; part < 4; ++part) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
    __m128i hit = _mm_setzero_si128();
    ((hit = _mm_or_si128(hit, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(Stops)))), ...);
    bits |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(hit))} << (16 * part);
  }
#else
  for (std::size_t i = 0; i < block_size; ++i) {
    bits |= std::uint64_t{((p[i] == Stops) || ...)} << i;
  }
#endif
  return bits;
}

// The characters each state stops at: every newline, and those that may end
// the state or, in code, begin another. (A raw string's delimiter is read
// apart, character by character.)
std::uint64_t stops_in_block(LexicalState state, const char* p) {
  switch (state) {
    case LexicalState::code:
      return stops_in_block<'\n', '"', '\'', '/', '{', '}'>(p);
    case LexicalState::block_comment:
      return stops_in_block<'\n', '/'>(p);
    case LexicalState::line_comment:
      return stops_in_block<'\n'>(p);
    case LexicalState::string_literal:
      return stops_in_block<'\n', '"', '\\'>(p);
    case LexicalState::char_constant:
      return stops_in_block<'\n', '\'', '\\'>(p);
    case LexicalState::raw_string:
      return stops_in_block<'\n', '"'>(p);
  }
  return 0;
}

constexpr std::size_t nowhere = static_cast<std::size_t>(-1);

// The scan in progress. Characters between stops are not looked at; what the
// rules remember of them (the last non-blank character, the end of the last
// content) is found by looking back from the stop that needs it.
struct BlockScan {
  std::string_view text;
  LexicalState state = LexicalState::code;
  std::size_t line_begin = 0;
  Index line_index = 0;
  Index brace_depth = 0;
  bool function_open = false;
  bool refinement_open = false;
  std::size_t function_first_refinement = 0;
  Index function_open_line = 0;
  std::size_t masked_from = 0;          // where the open comment or literal began
  std::size_t delimiter_end = nowhere;  // the character that completed the last comment delimiter
  std::size_t raw_delimiter_begin = 0;
  std::size_t raw_delimiter_size = 0;
  std::size_t raw_content_begin = 0;
  Refinement open_refinement{};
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

// The newline at `at` ends the current line.
inline void end_line(BlockScan& s, std::size_t at) {
  source_lines.push_back({s.line_begin, s.refinement_open});
  s.line_begin = at + 1;
  ++s.line_index;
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
      s.content_column = static_cast<Index>(q + 1 - source_lines[static_cast<std::size_t>(line)].begin);
      break;
    }
  }
  s.content_until = at;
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

// Reads the header of a definition whose '.' is at `dot`: the name follows
// after any spaces and ends before the first space, tab or newline. Returns
// where the scan goes on (the character that ended the name), or nowhere to
// give up.
std::size_t read_header(BlockScan& s, std::size_t dot) {
  const std::string_view text = s.text;
  std::size_t at = dot + 1;
  while (at < text.size() && text[at] == ' ') ++at;
  const std::size_t name_begin = at;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c == ' ' || c == '\t' || c == '\n') break;
    if (c == '{' || c == '}') return nowhere;  // braces there still count: rare, left to the plain scan
  }
  // A file that ends in a header ends inside its function body: an error.
  if (at == text.size()) return nowhere;
  s.refinement_open = true;
  s.open_refinement = Refinement{};
  s.open_refinement.name = text.substr(name_begin, at - name_begin);
  if (text[at] == '\n') {
    s.open_refinement.start_line = s.line_index + 1;
    s.open_refinement.start_column = 0;
  } else {
    s.open_refinement.start_line = s.line_index;
    s.open_refinement.start_column = static_cast<Index>(at + 1 - s.line_begin);
  }
  s.open_refinement.function_start_line = s.function_open_line;
  return at;
}

// After a newline at `at` that leaves the scan in code: a '.' that begins the
// next line inside a function body, outside definitions, begins a header.
// Returns where the scan goes on, or nowhere to give up.
inline std::size_t after_newline_in_code(BlockScan& s, std::size_t at) {
  if (s.function_open && !s.refinement_open && at + 1 < s.text.size() && s.text[at + 1] == '.') {
    return read_header(s, at + 1);
  }
  return at + 1;
}

// The stop at `at` in code. Returns where the scan goes on, or nowhere.
std::size_t stop_in_code(BlockScan& s, std::size_t at) {
  const std::string_view text = s.text;
  switch (text[at]) {
    case '\n': {
      const Index line = s.line_index;
      end_line(s, at);
      // A line whose last non-blank character is '.' ends the definition.
      if (s.refinement_open && last_nonblank_before(s, at) == '.') {
        find_last_content(s, at, line);
        s.open_refinement.end_line = s.content_line;
        s.open_refinement.end_column = s.content_column;
        refinements.push_back(s.open_refinement);
        s.refinement_open = false;
      }
      return after_newline_in_code(s, at);
    }
    case '"':
      if (opens_raw_string(text, at)) {
        // The delimiter runs up to the first '('.
        std::size_t q = at + 1;
        for (; q < text.size() && text[q] != '('; ++q) {
          if (text[q] == '\n') end_line(s, q);
        }
        if (q == text.size()) return nowhere;
        open_span(s, LexicalState::raw_string, at);
        s.raw_delimiter_begin = at + 1;
        s.raw_delimiter_size = q - (at + 1);
        s.raw_content_begin = q + 1;
        return q + 1;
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
        s.function_open_line = s.line_index;
        s.function_open = true;
      }
      return at + 1;
    case '}':
      --s.brace_depth;
      if (s.brace_depth < 0) return nowhere;
      if (s.function_open && s.brace_depth == 0) {
        // The function body closes inside a definition: an error.
        if (s.refinement_open) return nowhere;
        for (std::size_t i = s.function_first_refinement; i < refinements.size(); ++i) {
          refinements[i].function_end_line = s.line_index;
        }
        s.function_open = false;
      }
      return at + 1;
    default:
      return at + 1;
  }
}

// The stop at `at` in a string literal or a character constant that `quote`
// closes. Returns where the scan goes on.
std::size_t stop_in_literal(BlockScan& s, std::size_t at, char quote) {
  const char c = s.text[at];
  if (c == '\n') {
    end_line(s, at);
  } else if (c == '\\') {
    // The next character is taken as it is.
    if (at + 1 < s.text.size() && s.text[at + 1] == '\n') end_line(s, at + 1);
    return at + 2;
  } else if (c == quote) {
    close_span(s, at);
  }
  return at + 1;
}

// The stop at `at` outside code. Returns where the scan goes on, or nowhere.
std::size_t stop_outside_code(BlockScan& s, std::size_t at) {
  const std::string_view text = s.text;
  switch (s.state) {
    case LexicalState::block_comment:
      if (text[at] == '\n') {
        end_line(s, at);
      } else if (text[at - 1] == '*' && at - 1 != s.delimiter_end) {
        close_span(s, at);
        s.delimiter_end = at;
      }
      return at + 1;
    case LexicalState::line_comment:
      end_line(s, at);
      close_span(s, at);
      return after_newline_in_code(s, at);
    case LexicalState::string_literal:
      return stop_in_literal(s, at, '"');
    case LexicalState::char_constant:
      return stop_in_literal(s, at, '\'');
    case LexicalState::raw_string: {
      if (text[at] == '\n') {
        end_line(s, at);
        return at + 1;
      }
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
  BlockScan s;
  s.text = source_text;
  const std::string_view text = source_text;
  // The last, partial block is read from a copy padded with NULs, which
  // stop no state.
  char last_block[block_size] = {};
  const std::size_t full_blocks_end = text.size() - text.size() % block_size;
  std::memcpy(last_block, text.data() + full_blocks_end, text.size() - full_blocks_end);

  std::size_t from = 0;  // the next character to look at
  while (from < text.size()) {
    const std::size_t base = from - from % block_size;
    const char* const block = base < full_blocks_end ? text.data() + base : last_block;
    std::uint64_t stops = stops_in_block(s.state, block) & (~std::uint64_t{0} << (from - base));
    from = base + block_size;
    while (stops != 0) {
      const std::size_t at = base + static_cast<std::size_t>(__builtin_ctzll(stops));
      const LexicalState state = s.state;
      const std::size_t next =
          state == LexicalState::code ? stop_in_code(s, at) : stop_outside_code(s, at);
      if (next == nowhere) return false;
      if (next >= base + block_size) {
        from = next;
        break;
      }
      if (s.state != state) stops = stops_in_block(s.state, block);
      stops &= ~std::uint64_t{0} << (next - base);
    }
  }
  // End of file inside a comment, a literal or a function body: an error.
  if (s.state != LexicalState::code || s.function_open) return false;
  source_lines.push_back({s.line_begin, s.refinement_open});
  return true;
}

}  // namespace rfpp
