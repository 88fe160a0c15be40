#include "expand/line_directives.h"

#include <algorithm>
#include <charconv>
#include <memory>

#include "util/char_classes.h"
#include "util/text.h"

namespace rfpp {

namespace {

// Characters that are a token of their own on either side: nothing written
// next to them joins them into another token.
bool stands_alone(char c) {
  switch (c) {
    case '(':
    case ')':
    case '{':
    case '}':
    case '[':
    case ']':
    case ';':
    case ',':
    case '~':
      return true;
    default:
      return false;
  }
}

std::string string_literal(std::string_view name) {
  std::string literal = "\"";
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      literal += '\\';
      literal += c;
    } else if (byte < 0x20 || byte == 0x7f) {
      const char octal[] = {'\\', static_cast<char>('0' + (byte >> 6)), static_cast<char>('0' + ((byte >> 3) & 7)),
                            static_cast<char>('0' + (byte & 7))};
      literal.append(octal, sizeof octal);
    } else {
      literal += c;
    }
  }
  literal += '"';
  return literal;
}

constexpr std::size_t nowhere = static_cast<std::size_t>(-1);

// The source's text and mask with its line table.
struct LinedSource {
  const SourceModel& model;
  const LineTable& lines;
  std::string_view text;

  bool is_masked(std::size_t at) const { return model.is_masked(at); }
  std::size_t line_begin(Index line) const { return lines.begin(line); }
  std::size_t line_end(Index line) const { return lines.end(line); }
  Index line_at(std::size_t at) const { return lines.at(at); }
};

// The first character of text[begin, end) that begins a token: not a blank
// and not in a comment; nowhere when there is none before the end or a newline.
std::size_t first_token_char(std::string_view text, std::size_t begin, std::size_t end) {
  for (std::size_t at = begin; at < end;) {
    const char c = text[at];
    if (is_line_blank(c)) {
      ++at;
    } else if (c == '\n' || (c == '/' && at + 1 < end && text[at + 1] == '/')) {
      return nowhere;
    } else if (c == '/' && at + 1 < end && text[at + 1] == '*') {
      const std::size_t close = text.find("*/", at + 2);
      if (close == std::string_view::npos || close + 2 > end) return nowhere;
      at = close + 2;
    } else {
      return at;
    }
  }
  return nowhere;
}

bool opens_directive(std::string_view text, std::size_t at) {
  return text[at] == '#' || (text[at] == '%' && at + 1 < text.size() && text[at + 1] == ':');
}

// Whether `line` begins with a preprocessor directive. A comment counts as a
// blank even where it runs on to later lines, as it does for the compiler.
bool begins_directive(const LinedSource& model, Index line) {
  const std::size_t at = first_token_char(model.text, model.line_begin(line), model.text.size());
  return at != nowhere && opens_directive(model.text, at);
}

// Whether a backslash ends the line before the one that begins at `begin`.
bool joined_by_backslash(std::string_view text, std::size_t begin) { return begin >= 2 && text[begin - 2] == '\\'; }

// Whether a comment or literal runs on from the line before the one that
// begins at `begin` (taken as such whenever the characters on both sides of
// the newline are in comments or literals).
bool runs_on_masked(const LinedSource& model, std::size_t begin) {
  return begin >= 1 && begin < model.text.size() && model.is_masked(begin - 1) && model.is_masked(begin);
}

// Whether the line that begins at `begin` continues the one before it for
// the preprocessor: after a backslash, or inside a comment running on.
bool continues_line(const LinedSource& model, std::size_t begin) {
  return joined_by_backslash(model.text, begin) || runs_on_masked(model, begin);
}

// Whether `line` belongs to a preprocessor directive: begins one, or
// continues one through a backslash or a comment. Where unsure, it does.
bool in_directive(const LinedSource& model, Index line) {
  for (; line >= 0; --line) {
    if (begins_directive(model, line)) return true;
    if (!continues_line(model, model.line_begin(line))) return false;
  }
  return false;
}

// After a directive's '#' (or "%:") at `at`: where its name begins, past
// blanks, comments and lines joined by a backslash.
std::size_t directive_name(std::string_view text, std::size_t at) {
  for (;;) {
    while (at < text.size() && is_line_blank(text[at])) ++at;
    if (text.substr(at, 2) == "\\\n") {
      at += 2;
    } else if (text.substr(at, 2) == "/*") {
      const std::size_t close = text.find("*/", at + 2);
      if (close == std::string_view::npos) return text.size();
      at = close + 2;
    } else {
      return at;
    }
  }
}

// The lines that end a preprocessor group (#else, #elif..., #endif, also
// spelt with "%:", a comment or a joined line), with the offset where the
// line after each begins.
std::vector<std::pair<std::size_t, Index>> find_group_ends(const LinedSource& model) {
  std::vector<std::pair<std::size_t, Index>> ends;
  const std::string_view text = model.text;
  const auto look_at = [&](std::size_t hash, std::size_t size) {
    if (model.is_masked(hash)) return;
    // A comment or literal the line begins with is passed over as a blank,
    // also when it runs on from the line before (taking a few lines for
    // group ends that are not is harmless: they only name a line again).
    const Index line = model.line_at(hash);
    std::size_t start = model.line_begin(line);
    while (start < hash && model.is_masked(start)) ++start;
    if (first_token_char(text, start, model.line_end(line)) != hash) return;
    const std::string_view name = text.substr(directive_name(text, hash + size), 4);
    if (name != "else" && name != "elif" && name != "endi") return;
    // The directive's end: the first newline not after a backslash.
    std::size_t newline = text.find('\n', hash);
    while (newline != std::string_view::npos && newline > 0 && text[newline - 1] == '\\') {
      newline = text.find('\n', newline + 1);
    }
    if (newline == std::string_view::npos || newline + 1 >= text.size()) return;
    ends.emplace_back(newline + 1, model.line_at(newline + 1));
  };
  for (std::size_t hash = text.find('#'); hash != std::string_view::npos; hash = text.find('#', hash + 1)) {
    look_at(hash, 1);
  }
  for (std::size_t digraph = text.find("%:"); digraph != std::string_view::npos;
       digraph = text.find("%:", digraph + 1)) {
    look_at(digraph, 2);
  }
  std::sort(ends.begin(), ends.end());
  ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
  return ends;
}

// Writes `text`, made by the writer (no newline but perhaps a last one).
void write_placed(LineDirectives& d, OutputBuffer& out, std::string_view text) {
  put(out, text);
  d.before_last = text.size() >= 2 ? text[text.size() - 2] : d.last;
  d.last = text.back();
  d.last_masked = false;
  d.after_marker = false;
  if (d.last == '\n') {
    d.line_has_token = false;
    d.line_is_directive = false;
    d.line_unsure = false;
  }
}

// Ends the output line with a newline the source does not have there.
void end_output_line(LineDirectives& d, OutputBuffer& out) {
  put(out, "\n");
  const bool joined = d.last == '\\';
  d.before_last = d.last;
  d.last = '\n';
  d.last_masked = false;
  d.after_marker = false;
  d.line_has_token = false;
  d.line_is_directive = false;
  d.line_unsure = joined;
  ++d.presumed;
  d.column = 0;
}

// Writes `count` empty lines at the start of an output line: the compiler
// counts them as the lines after the one it stands on.
void write_empty_lines(LineDirectives& d, OutputBuffer& out, Index count) {
  static constexpr std::string_view newlines = "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n";
  put(out, newlines.substr(0, static_cast<std::size_t>(count)));
  d.presumed += count;
  d.before_last = '\n';
}

// "#line N": the file's name, given in the first directive, stays.
void write_line_directive(LineDirectives& d, OutputBuffer& out, Index line) {
  char directive[32] = "#line ";
  char* end = std::to_chars(directive + 6, directive + sizeof directive - 1, line + 1).ptr;
  *end++ = '\n';
  const auto size = static_cast<std::size_t>(end - directive);
  write_placed(d, out, std::string_view(directive, size));
  d.presumed = line;
  d.presumed_known = true;
  d.column = 0;
}

bool at_line_start(const LineDirectives& d) { return d.last == '\n'; }

// Whether the output line may end before the text at `at` (mid-line) without
// changing the tokens the compiler reads.
bool may_end_line_before(const LineDirectives& d, const LinedSource& model, std::size_t at) {
  if (d.last == '\\' || d.last_masked || d.line_is_directive || d.line_unsure) return false;
  // Blanks, comments and a '#' after the break would make a directive.
  const std::size_t token = first_token_char(model.text, at, model.text.size());
  if (token != nowhere && opens_directive(model.text, token)) return false;
  // The characters on either side of the break must not join into one token;
  // a marker is a comment, which ends the token before it.
  const char next = model.text[at];
  return d.after_marker || is_line_blank(d.last) || is_line_blank(next) || stands_alone(d.last) || stands_alone(next);
}

// Whether a #line directive may stand before the text at `at`, which begins a
// source line, at the start of an output line: not inside a directive
// continued by a backslash, nor inside a comment or literal running on from
// the previous line.
bool may_name_line_before(const LineDirectives& d, const LinedSource& model, std::size_t at) {
  if (d.before_last == '\\') return false;
  return !runs_on_masked(model, at);
}

// Makes the output stand where the compiler takes the text at `at`, on
// `line`, for its own line and column, where that keeps the tokens.
void place(LineDirectives& d, OutputBuffer& out, const LinedSource& model, Index line, std::size_t at) {
  const std::size_t line_begin = model.line_begin(line);
  const std::size_t column = at - line_begin;
  if (d.keep_inline) return;
  if (!at_line_start(d)) {
    if (d.presumed_known && d.presumed == line && d.column == column) return;
    if (!may_end_line_before(d, model, at)) {
      // The text joins what stands before it, which the source did not have
      // there: how a compiler reads the rest of this line is not sure.
      d.line_unsure = true;
      return;
    }
    // The break ends a line the compiler takes for the presumed one.
    write_placed(d, out, "\n");
    ++d.presumed;
    d.column = 0;
  }
  // Not even blanks or empty lines after a line that a backslash joins to
  // the next one.
  if (!may_name_line_before(d, model, at)) {
    d.line_unsure = true;
    return;
  }
  const bool named = d.presumed_known && d.presumed == line;
  if (!named) {
    // A few lines ahead: empty lines are shorter than a directive, and a
    // compiler counts them in skipped groups too.
    constexpr Index few_lines = 8;
    if (d.presumed_known && d.presumed < line && line - d.presumed <= few_lines) {
      write_empty_lines(d, out, line - d.presumed);
    } else {
      write_line_directive(d, out, line);
      d.named_lines = true;
    }
  }
  if (column > 0) {
    // Blanks, and the source line's tabs where it has them.
    const std::string_view prefix = model.text.substr(line_begin, column);
    if (prefix.find('\t') == std::string_view::npos) {
      constexpr std::string_view spaces = "                                                                ";
      for (std::size_t left = column; left > 0;) {
        const std::size_t piece = std::min(left, spaces.size());
        write_placed(d, out, spaces.substr(0, piece));
        left -= piece;
      }
    } else {
      std::string padding(prefix);
      for (char& c : padding) {
        if (c != '\t') c = ' ';
      }
      write_placed(d, out, padding);
    }
    d.column = column;
  }
}

// Whether a compiler may read the rest of the output line after
// text[begin, end), written on it, otherwise than the scanner reads it:
// - after a carriage return (one that is not part of a line's end): a
//   compiler ends a line there, so a '#' after it may begin a directive;
// - after a quote the source had as a digit separator, which a compiler may
//   take to open a character literal, running on to the end of the output
//   line: where no digit or letter follows it, and where it ends the piece,
//   since other text than the source's follows (a marker, or what follows a
//   use).
bool compiler_may_read_on(const LinedSource& model, std::size_t begin, std::size_t end) {
  const std::string_view piece = slice(model.text, begin, end);
  if (piece.find('\r') != std::string_view::npos) return true;
  for (std::size_t q = piece.find('\''); q != std::string_view::npos; q = piece.find('\'', q + 1)) {
    if (!model.is_masked(begin + q)) return true;
  }
  return false;
}

// Writes text[begin, end), lines first_line to last_line, where the output
// stands.
void write_copied(LineDirectives& d, OutputBuffer& out, const LinedSource& model, Index first_line, Index last_line,
                  std::size_t begin, std::size_t end) {
  const std::string_view text = model.text;
  if (d.spans != nullptr) d.spans->add(begin, written(out), end - begin);
  put(out, text.substr(begin, end - begin));
  const Index end_line = last_line + (text[end - 1] == '\n' ? 1 : 0);
  std::size_t tail = begin;  // the text of the output line the piece ends on
  if (end_line > first_line) {
    d.column = end - model.line_begin(end_line);
    d.presumed += end_line - first_line;
    tail = model.line_begin(end_line);
    // A line joined to the one before by a backslash continues its directive,
    // or a line comment the compiler reads on; so does a line that begins
    // inside a comment running on from the one before.
    const bool joined = joined_by_backslash(text, tail);
    d.line_has_token = false;
    d.line_unsure = joined;
    d.line_is_directive = continues_line(model, tail) && in_directive(model, end_line);
  } else {
    d.column += end - begin;
  }
  if (!d.line_has_token) {
    const std::size_t token = first_token_char(text, tail, end);
    if (token != nowhere) {
      d.line_has_token = true;
      d.line_is_directive = d.line_is_directive || opens_directive(text, token);
    }
  }
  d.before_last = end - begin >= 2 ? text[end - 2] : d.last;
  d.last = text[end - 1];
  // Only a comment or literal that goes on past the end holds what follows.
  d.last_masked = model.is_masked(end - 1) && (end == text.size() || model.is_masked(end));
  d.after_marker = false;
  if (!d.line_unsure && compiler_may_read_on(model, tail, end)) d.line_unsure = true;
}

// Writes text[begin, end), lines first_line to last_line, placed at its own
// line and column. Where that cannot be, the rest of its first line follows
// the output as it stands, and the lines after it are placed anew.
void emit_piece(LineDirectives& d, OutputBuffer& out, const LinedSource& model, Index first_line, Index last_line,
                std::size_t begin, std::size_t end) {
  const std::string_view text = model.text;
  for (;;) {
    // A newline that ends the output line needs no place of its own.
    if (!at_line_start(d) && text[begin] == '\n') {
      if (d.spans != nullptr) d.spans->add(begin, written(out), 1);
      end_output_line(d, out);
      d.last_masked = model.is_masked(begin);
      if (++begin == end) return;
      ++first_line;
    }
    place(d, out, model, first_line, begin);
    const bool placed =
        d.presumed_known && d.presumed == first_line && d.column == begin - model.line_begin(first_line);
    const std::size_t newline = placed ? std::string_view::npos : text.substr(0, end).find('\n', begin);
    if (newline == std::string_view::npos || newline + 1 >= end) break;
    write_copied(d, out, model, first_line, first_line, begin, newline + 1);
    begin = newline + 1;
    ++first_line;
  }
  write_copied(d, out, model, first_line, last_line, begin, end);
}

// Writes model.text[begin, end), whose first character stands on source line
// `first_line` and last on `last_line`, placed at its own line and column.
void emit_placed_text(LineDirectives& d, OutputBuffer& out, const LinedSource& model, Index first_line, Index last_line,
                      std::size_t begin, std::size_t end) {
  if (begin >= end) return;
  if (!d.group_ends.empty()) {
    // Named again after each line that ends a preprocessor group, once any
    // directive (which that group may have skipped) came before.
    auto group_end =
        std::upper_bound(d.group_ends.begin(), d.group_ends.end(), begin,
                         [](std::size_t at, const std::pair<std::size_t, Index>& e) { return at < e.first; });
    for (; group_end != d.group_ends.end() && group_end->first < end; ++group_end) {
      emit_piece(d, out, model, first_line, group_end->second - 1, begin, group_end->first);
      begin = group_end->first;
      first_line = group_end->second;
      if (d.named_lines) d.presumed_known = false;
    }
  }
  emit_piece(d, out, model, first_line, last_line, begin, end);
}

}  // namespace

DirectivesOutput::DirectivesOutput(const SourceModel& model, const LineTable& lines, OutputBuffer& out,
                                   std::string_view file_name, SourceMap* spans)
    : model_(model), lines_(lines), out_(out) {
  d_.file_literal = string_literal(file_name);
  d_.group_ends = find_group_ends({model, lines, model.text});
  d_.spans = spans;
  write_placed(d_, out_, "#line 1 " + d_.file_literal + "\n");
}

void DirectivesOutput::copy(Index first_line, std::size_t begin, std::size_t end, bool in_span) {
  const LinedSource source{model_, lines_, model_.text};
  const Index last_line = lines_.holding(first_line, end - 1);
  if (in_span && d_.keep_inline) {
    const std::size_t newline = model_.text.substr(0, end).find('\n', begin);
    if (newline == std::string_view::npos) {
      emit_placed_text(d_, out_, source, first_line, last_line, begin, end);
      return;
    }
    emit_placed_text(d_, out_, source, first_line, first_line, begin, newline + 1);
    d_.keep_inline = false;
    if (newline + 1 == end) return;
    begin = newline + 1;
    ++first_line;
  }
  emit_placed_text(d_, out_, source, first_line, last_line, begin, end);
}

void DirectivesOutput::at_use(Index line, std::size_t at, bool in_span) {
  use_ = at;
  if (!in_span) return;
  // Whether the use stands inside parentheses opened before it on its line.
  Index depth = 0;
  for (std::size_t q = lines_.begin(line); q < at; ++q) {
    const char c = model_.text[q];
    if ((c == '(' || c == ')') && !model_.is_masked(q)) depth += c == '(' ? 1 : -1;
  }
  if (depth > 0) d_.keep_inline = true;
}

void DirectivesOutput::marker(std::string_view name) {
  if (d_.spans != nullptr) d_.spans->markers.push_back({written(out_), name.size() + 8, use_});
  put_marker(out_, name);
  d_.column += name.size() + 8;
  d_.before_last = '*';
  d_.last = ' ';
  d_.last_masked = false;
  d_.after_marker = true;
}

void DirectivesOutput::end_line(Index) { end_output_line(d_, out_); }

}  // namespace rfpp
