#include "source/scanner.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "driver/fatal_error.h"
#include "driver/memory.h"
#include "driver/strings.h"
#include "driver/text_search.h"
#include "expand/lookup.h"
#include "source/block_scanner.h"
#include "source/lexical_rules.h"
#include "source/source_model.h"

namespace rfpp {

namespace {

constexpr int end_of_file = -1;
constexpr std::size_t nowhere = static_cast<std::size_t>(-1);

// The scanner's working state. The current character sits at offset next - 1
// of the text; the current line's characters so far are text[line_begin, next).
struct Scanner {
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
  Index last_content_line = 0;
  Index last_content_column = 0;
  Index brace_depth = 0;
  bool function_open = false;
  bool refinement_open = false;
  std::size_t function_first_refinement = 0;
  Index line_index = 0;
  Index string_open_line = 0;
  Index char_open_line = 0;
  Index line_comment_open_line = 0;
  Index block_comment_open_line = 0;
  Index function_open_line = 0;
  Refinement open_refinement{};
};

std::size_t current_offset(const Scanner& s) { return s.next - 1; }
Index column(const Scanner& s) { return static_cast<Index>(s.next - s.line_begin); }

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
    source_lines.push_back({s.line_begin, s.refinement_open});
    ++s.line_index;
    s.line_begin = s.next;
  }
  if (s.state == LexicalState::code) {
    if (c == '{') ++s.brace_depth;
    if (c == '}') --s.brace_depth;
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
      s.last_content_line = s.line_index;
      s.last_content_column = column(s);
    }
  }
  s.prev = static_cast<unsigned char>(s.current);
  read_next(s);
}

// The previous character completed a comment delimiter, so it cannot also
// begin or complete another one.
bool prev_completed_delimiter(const Scanner& s) {
  return s.delimiter_end != nowhere && s.delimiter_end + 2 == s.next;
}

void open_span(Scanner& s, LexicalState state, std::size_t from) {
  s.state = state;
  s.masked_from = from;
}

void close_span(Scanner& s) {
  s.state = LexicalState::code;
  mark_masked(s.masked_from, s.next);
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
  advance(s);
  while (s.current == ' ') advance(s);
  const std::size_t name_begin = s.current == end_of_file ? s.text.size() : current_offset(s);
  while (s.current != end_of_file && s.current != '\n' && s.current != ' ' && s.current != '\t') {
    advance(s);
  }
  const std::size_t name_end = s.current == end_of_file ? s.text.size() : current_offset(s);
  s.open_refinement = Refinement{};
  s.open_refinement.name = s.text.substr(name_begin, name_end - name_begin);
  s.open_refinement.start_line = s.line_index;
  s.open_refinement.start_column = column(s);
  s.open_refinement.function_start_line = s.function_open_line;
}

StageResult end_of_file_reached(Scanner& s) {
  source_lines.push_back({s.line_begin, s.refinement_open});
  const Index line_count = source_line_count();
  if (s.state != LexicalState::code) mark_masked(s.masked_from, s.text.size());
  switch (s.state) {
    case LexicalState::string_literal:
    case LexicalState::raw_string:
      return fatal_error_at(line_count, "EOF ($) inside string, depp", s.string_open_line);
    case LexicalState::char_constant:
      return fatal_error_at(line_count, "EOF ($) inside char constant, hahaha", s.char_open_line);
    case LexicalState::line_comment:
      return fatal_error_at(line_count, "EOF ($) inside comment, forget it",
                            s.line_comment_open_line);
    case LexicalState::block_comment:
      return fatal_error_at(line_count, "EOF ($) inside comment, oh boy",
                            s.block_comment_open_line);
    case LexicalState::code:
      break;
  }
  if (s.function_open) {
    return fatal_error_at(line_count, "'}' ($) missing, start to search it, haha",
                          s.function_open_line);
  }
  return stage_ok();
}

// Examines characters until the end of the file or an error.
StageResult scan(Scanner& s) {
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
        take_literal_char(s, '"');
        advance(s);
        continue;
      case LexicalState::char_constant:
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
      if (c == '*') {
        open_span(s, LexicalState::block_comment, at - 1);
        s.block_comment_open_line = s.line_index;
      } else {
        open_span(s, LexicalState::line_comment, at - 1);
        s.line_comment_open_line = s.line_index;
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
      s.string_open_line = s.line_index;
      advance(s);
      continue;
    }
    if (c == '\'' && !is_digit_separator(s.text, at)) {
      open_span(s, LexicalState::char_constant, at);
      s.escape_pending = false;
      s.char_open_line = s.line_index;
      advance(s);
      continue;
    }
    if (!s.function_open) {
      if (c == '{' && s.last_nonblank == ')') {
        s.function_first_refinement = refinements.size();
        s.function_open_line = s.line_index;
        s.function_open = true;
      }
      advance(s);
      continue;
    }
    if (!s.refinement_open && c == '.' && s.prev == '\n') {
      read_header(s);
      continue;  // the character that ended the name is examined next
    }
    if (c == '\n' && s.last_nonblank == '.' && s.refinement_open) {
      s.open_refinement.end_line = s.last_content_line;
      s.open_refinement.end_column = s.last_content_column;
      refinements.push_back(s.open_refinement);
      s.refinement_open = false;
      advance(s);
      continue;
    }
    if (s.brace_depth == 0) {
      s.function_open = false;
      for (std::size_t i = s.function_first_refinement; i < refinements.size(); ++i) {
        refinements[i].function_end_line = s.line_index;
      }
      if (s.refinement_open) return fatal_error(s.line_index, "unexpected end of function");
      continue;  // the same character, now outside any function body
    }
    advance(s);
  }
}

// Drops every carriage return that stands right before a newline from the
// `size` characters at `text`, and returns how many are left.
std::size_t drop_carriage_returns_before_newlines(char* text, std::size_t size) {
  if (std::memchr(text, '\r', size) == nullptr) return size;
  const std::size_t first = std::string_view(text, size).find("\r\n");
  if (first == std::string_view::npos) return size;
  std::size_t out = first;
  for (std::size_t in = first; in < size; ++in) {
    if (text[in] == '\r' && in + 1 < size && text[in + 1] == '\n') continue;
    text[out++] = text[in];
  }
  return out;
}

// An upper bound for the number of definitions: the lines that begin with
// '.' (every definition's header is one).
std::size_t count_headers(std::string_view text) {
  std::size_t headers = count_line_starts(text, 0, text.size(), '.');
  if (!text.empty() && text[0] == '.') ++headers;
  return headers;
}

// The memory that source_text views, when it views memory of its own.
struct MappedSource {
  void* data = nullptr;
  std::size_t size = 0;
};
MappedSource mapped_source;

void release_source() {
  if (mapped_source.data != nullptr) munmap(mapped_source.data, mapped_source.size);
  mapped_source = MappedSource{};
  source_text = {};
  source_storage.clear();
}

// Scans source_text, already in place, into the rest of the source model:
// in blocks where that path takes the source, else one character at a time.
StageResult scan_in_place(bool in_blocks) {
  const auto empty_tables = [] {
    decltype(source_lines)().swap(source_lines);
    refinements.clear();
    // Fresh memory, all zero: no bit is set until a span is masked.
    decltype(source_mask)(source_text.size() / 64 + 1).swap(source_mask);
  };
  empty_tables();
  if (in_blocks) {
    if (scan_in_blocks()) {
      index_refinements();
      return stage_ok();
    }
    empty_tables();
  }
  reserve_large(source_lines, count_newlines(source_text, 0, source_text.size()) + 1);
  reserve_large(refinements, count_headers(source_text));

  Scanner s;
  s.text = source_text;
  StageResult result = scan(s);
  if (!result.failed) index_refinements();
  return result;
}

StageResult scan_with(std::string text, bool in_blocks) {
  release_source();
  text.resize(drop_carriage_returns_before_newlines(text.data(), text.size()));
  source_storage = std::move(text);
  source_text = source_storage;
  return scan_in_place(in_blocks);
}

// Reads a regular file whole into memory of its own, backed by huge pages
// where the kernel has them: the passes over the text then cost no
// page-table walk per 4 KiB, as a mapping of the file itself would. Returns
// false, having read nothing, for a file it does not take (not regular,
// empty, or grown while read); sets `read_error` when reading failed.
bool read_source(std::FILE* file, bool& read_error) {
  struct stat info {};
  const int descriptor = fileno(file);
  if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) return false;
  const auto size = static_cast<std::size_t>(info.st_size);
  constexpr std::size_t huge_page = std::size_t{2} << 20;
  const std::size_t length = size + huge_page;  // room to begin on a huge page
  void* region = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (region == MAP_FAILED) return false;
  const auto start = (reinterpret_cast<std::uintptr_t>(region) + huge_page - 1) & ~(huge_page - 1);
  char* const data = reinterpret_cast<char*>(start);
  // Huge pages for the whole ones only: the last, partial one would be
  // memory taken for nothing.
  advise_huge_pages(data, size & ~(huge_page - 1));
  prefault_in_background(data, size);

  std::size_t got = 0;
  while (got < size) {
    const ssize_t count = ::read(descriptor, data + got, size - got);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) read_error = true;
    if (count <= 0) break;
    got += static_cast<std::size_t>(count);
  }
  char more = 0;
  const bool grown = !read_error && got == size && ::read(descriptor, &more, 1) > 0;
  if (read_error || grown) {
    munmap(region, length);
    // A file that grew is read again from its start, by the general path.
    if (grown && lseek(descriptor, 0, SEEK_SET) != 0) read_error = true;
    return false;
  }
  mapped_source = MappedSource{region, length};
  source_text = std::string_view(data, drop_carriage_returns_before_newlines(data, got));
  return true;
}

}  // namespace

StageResult scan_text(std::string text) { return scan_with(std::move(text), true); }

StageResult scan_text_one_by_one(std::string text) { return scan_with(std::move(text), false); }

StageResult scan_source(const std::string& source_name) {
  const std::string path = with_extension(source_name, ".rf");
  std::FILE* source_file = nullptr;
  StageResult opened = open_or_die(source_file, path, "r");
  if (opened.failed) return opened;
  release_source();
  bool read_error = false;
  if (read_source(source_file, read_error)) {
    std::fclose(source_file);
    return scan_in_place(true);
  }
  std::string text;
  const bool complete = !read_error && read_whole_file(source_file, text);
  std::fclose(source_file);
  if (!complete) return stage_failure("1, FILE, file '" + path + "' cannot be read\n");
  return scan_text(std::move(text));
}

}  // namespace rfpp
