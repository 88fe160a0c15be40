#include "server/document_analysis.h"

#include <algorithm>

#include "expand/expansion.h"
#include "expand/translate.h"
#include "expand/warnings.h"
#include "source/scanner.h"
#include "util/char_classes.h"
#include "util/file_reading.h"
#include "util/output_buffer.h"
#include "util/text.h"

namespace rfpp {

namespace {

// The most characters an expansion made for the problems may write: a
// refinement used twice in the next, level upon level, doubles the text
// with each level.
constexpr std::size_t expansion_limit = std::size_t{64} << 20;

// The offset of line `line`, column `column` (both from 1, the column
// counting bytes) of `text`.
std::size_t offset_of_line_column(std::string_view text, std::int64_t line, std::int64_t column) {
  std::size_t at = 0;
  for (std::int64_t l = 1; l < line && at < text.size(); ++l) {
    const std::size_t newline = text.find('\n', at);
    if (newline == std::string_view::npos) return text.size();
    at = newline + 1;
  }
  return std::min(text.size(), at + static_cast<std::size_t>(std::max<std::int64_t>(column - 1, 0)));
}

Problem problem_of(std::string_view text, const Status& status) {
  Problem problem{Problem::Severity::error, 0, 0, status.text.empty() ? status.message : status.text, {}, 0, {}};
  while (!problem.message.empty() && problem.message.back() == '\n') problem.message.pop_back();
  if (status.error) {
    problem.begin = offset_of_line_column(text, status.error->line, status.error->column);
    problem.end = problem_end(text, problem.begin);
    problem.message = status.error->text;
  }
  if (status.note) {
    problem.note_begin = offset_of_line_column(text, status.note->line, status.note->column);
    problem.note_end = problem_end(text, *problem.note_begin);
    problem.note = status.note->text;
  }
  return problem;
}

}  // namespace

std::size_t problem_end(std::string_view text, std::size_t at) {
  if (at >= text.size() || text[at] == '\n') return at;
  if (text[at] == '.' && (at == 0 || text[at - 1] == '\n')) {
    // A header: its name, after any spaces.
    std::size_t name = at + 1;
    while (name < text.size() && text[name] == ' ') ++name;
    const std::size_t end = text.find_first_of(" \t\n", name);
    return end == std::string_view::npos ? text.size() : std::max(end, at + 1);
  }
  if (is_identifier_char(text[at])) return identifier_end(text, at, text.size());
  return at + 1;
}

DocumentAnalysis::DocumentAnalysis(std::string_view editor_text, FunctionBodies bodies) {
  for (std::size_t at = editor_text.find("\r\n"); at != std::string_view::npos; at = editor_text.find("\r\n", at + 2)) {
    dropped_.push_back(at - dropped_.size());
  }
  CheckedSource checked = check_source(copy_text(editor_text), bodies);
  if (checked.model == nullptr) {
    // The error's places count in the text as the scanner had it; the model
    // holds it, with no refinements and no index.
    model_ = std::make_unique<SourceModel>();
    take_text(*model_, copy_text(editor_text));
    scanned_text_ = model_->text;
    problems_.push_back(problem_of(scanned_text_, checked.status));
    return;
  }
  model_ = std::move(checked.model);
  index_ = std::move(checked.index);
  scanned_text_ = model_->text;
  // As a run does, the text is expanded only when no name is defined twice.
  if (!checked.expandable()) {
    problems_.push_back(problem_of(scanned_text_, checked.status));
    return;
  }
  translates_ = true;

  OutputBuffer nowhere;
  nowhere.discard = true;
  nowhere.memory_limit = expansion_limit;
  ExpansionFacts facts;
  const Status expanded = expand_plain(*index_, nowhere, nullptr, &facts);
  if (expanded.failed) {
    translates_ = false;
    problems_.push_back(problem_of(scanned_text_, expanded));
  } else if (nowhere.error == 0) {
    // (An expansion cut short has not used every refinement it would have.)
    for (Warning& warning : find_warnings(*index_, facts)) {
      problems_.push_back({Problem::Severity::warning,
                           warning.offset,
                           problem_end(scanned_text_, warning.offset),
                           std::move(warning.text),
                           {},
                           0,
                           {}});
    }
  }
}

std::size_t DocumentAnalysis::editor_offset(std::size_t scanned_offset) const {
  return scanned_offset + static_cast<std::size_t>(std::lower_bound(dropped_.begin(), dropped_.end(), scanned_offset) -
                                                   dropped_.begin());
}

std::size_t DocumentAnalysis::scanned_offset(std::size_t editor_offset) const {
  // The k-th dropped carriage return stood at dropped_[k] + k in the editor's
  // text; those before the offset are left out.
  std::size_t before = 0;
  std::size_t count = dropped_.size();
  while (count > 0) {
    const std::size_t half = count / 2;
    if (dropped_[before + half] + before + half < editor_offset) {
      before += half + 1;
      count -= half + 1;
    } else {
      count = half;
    }
  }
  return editor_offset - before;
}

}  // namespace rfpp
