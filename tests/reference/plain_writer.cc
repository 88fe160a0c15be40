#include "reference/plain_writer.h"

#include <string_view>
#include <utility>

#include "support/refinement_lines.h"
#include "util/char_classes.h"

namespace rfpp {

namespace {

struct PlainWriter {
  const SourceModel& model;
  LineTable table;                     // the model's lines
  std::vector<RefinementLines> lines;  // per refinement
  std::size_t limit;
  PlainExpansion out;
  std::vector<Index> active;  // the refinements being expanded, outermost first
  char last = 0;
  bool line_must_end = false;    // the last body ended in a line comment or a directive
  bool after_backslash = false;  // ... and with a backslash, which joins a line to it
};

// A body ends open when the character after its end is still in a comment or
// literal, or when its last line begins with '#' in code: not its first line
// when that is the header's.
bool ends_open(const SourceModel& model, const LineTable& lines, const RefinementLines& r, std::size_t begin,
               std::size_t end) {
  if (end <= begin) return false;
  if (end < model.text.size() && model.is_masked(end)) return true;
  if (r.end_line == r.start_line && r.start_column != 0) return false;
  const std::string_view last_line = lines.text(r.end_line);
  const std::size_t first = last_line.find_first_not_of(" \t\v\f\r");
  const std::size_t at = lines.begin(r.end_line) + first;
  return first != std::string_view::npos && at < end && last_line[first] == '#' && !model.is_masked(at);
}

// Before more text on a line a body left open: a newline of its own, and
// after a backslash an empty line too, which stands for `line`, the line of
// the text to come.
void end_open_line(PlainWriter& w, char next, Index line) {
  if (!w.line_must_end) return;
  w.line_must_end = false;
  if (next == '\n' && !w.after_backslash) return;
  w.out.text += '\n';
  w.last = '\n';
  if (w.after_backslash) {
    w.out.line_map.push_back(line);
    w.out.text += '\n';
  }
}

Index find_by_scanning(const PlainWriter& w, Index line, std::string_view name) {
  const SourceModel& model = w.model;
  for (std::size_t i = 0; i < model.refinements.size(); ++i) {
    const RefinementLines& l = w.lines[i];
    if (model.name_of(model.refinements[i]) == name && l.function_start_line <= line && line <= l.function_end_line) {
      return static_cast<Index>(i);
    }
  }
  return -1;
}

void emit(PlainWriter& w, Index line, char c) {
  end_open_line(w, c, line);
  if (w.last == '\n') w.out.line_map.push_back(line);
  w.out.text += c;
  w.last = c;
  if (w.out.text.size() > w.limit) w.out.cut_off = true;
}

Status copy(PlainWriter& w, std::size_t begin, std::size_t end, Index line);

Status expand(PlainWriter& w, Index r, Index line) {
  const SourceModel& model = w.model;
  const Refinement& refinement = model.refinements[static_cast<std::size_t>(r)];
  const RefinementLines& lines = w.lines[static_cast<std::size_t>(r)];
  for (std::size_t i = 0; i < w.active.size(); ++i) {
    if (w.active[i] != r) continue;
    std::string message = "Refinement : '" + std::string(model.name_of(refinement)) + "' (in line " +
                          std::to_string(lines.start_line) + ") used recursively: ";
    for (std::size_t j = i; j < w.active.size(); ++j) {
      message += std::string(model.name_of(model.refinements[static_cast<std::size_t>(w.active[j])])) + " -> ";
    }
    return failure(message + std::string(model.name_of(refinement)) + "\n");
  }
  end_open_line(w, ' ', line);
  w.out.text += " /* " + std::string(model.name_of(refinement)) + " */ ";
  if (lines.end_line < lines.start_line) return success();
  const std::size_t begin = w.table.begin(lines.start_line) + static_cast<std::size_t>(lines.start_column);
  const std::size_t end = w.table.begin(lines.end_line) + static_cast<std::size_t>(lines.end_column);
  w.active.push_back(r);
  Status copied = copy(w, begin, end, lines.start_line);
  w.active.pop_back();
  if (ends_open(model, w.table, lines, begin, end)) {
    w.line_must_end = true;
    w.after_backslash = model.text[end - 1] == '\\';
  }
  return copied;
}

// Whether the text before `at` on its line ends, blanks aside, with a member
// or scope operator (an ellipsis is none).
bool after_member_operator(std::string_view text, std::size_t at) {
  std::size_t q = at;
  while (q > 0 && (text[q - 1] == ' ' || text[q - 1] == '\t')) --q;
  const std::string_view before = text.substr(0, q);
  if (before.ends_with("...")) return false;
  return before.ends_with(".") || before.ends_with("->") || before.ends_with("::");
}

Status copy(PlainWriter& w, std::size_t begin, std::size_t end, Index line) {
  const std::string_view text = w.model.text;
  for (std::size_t at = begin; at < end && !w.out.cut_off;) {
    if (!is_identifier_char(text[at]) || w.model.is_masked(at)) {
      emit(w, line, text[at]);
      if (text[at++] == '\n') ++line;
      continue;
    }
    std::size_t word_end = at;
    while (word_end < end && is_identifier_char(text[word_end])) ++word_end;
    const bool member = w.model.bodies == FunctionBodies::cxx && after_member_operator(text, at);
    const Index r = member ? -1 : find_by_scanning(w, line, text.substr(at, word_end - at));
    if (r < 0) {
      for (; at < word_end; ++at) emit(w, line, text[at]);
      continue;
    }
    Status expanded = expand(w, r, line);
    if (expanded.failed) return expanded;
    at = word_end;
  }
  return success();
}

}  // namespace

Result<PlainExpansion> expand_plainly(const SourceModel& model, std::size_t limit) {
  PlainWriter w{model, list_lines(model.text), {}, limit, {}, {}, 0};
  std::vector<bool> definition_lines(static_cast<std::size_t>(w.table.count()));
  for (const Refinement& r : model.refinements) {
    w.lines.push_back(lines_of(w.table, r));
    for (Index line = w.lines.back().header_line; line <= w.lines.back().last_line; ++line) {
      definition_lines[static_cast<std::size_t>(line)] = true;
    }
  }
  for (Index line = 0; line < w.table.count() && !w.out.cut_off; ++line) {
    if (definition_lines[static_cast<std::size_t>(line)]) continue;
    Status copied = copy(w, w.table.begin(line), w.table.end(line), line);
    if (copied.failed) return copied;
  }
  return std::move(w.out);
}

}  // namespace rfpp
