#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "expand/refinement_index.h"
#include "source/source_model.h"

namespace rfpp {

// One problem rfpp finds in a text, as offsets into the scanned text (the
// editor's text with the carriage returns before newlines dropped).
struct Problem {
  enum class Severity { error = 1, warning = 2 };
  Severity severity;
  std::size_t begin;
  std::size_t end;
  std::string message;
  // An error's note: where it points, and what it says.
  std::optional<std::size_t> note_begin;
  std::size_t note_end = 0;
  std::string note;
};

// What rfpp knows of one editor text: its scan and index, while the scan
// succeeds, and the problems of the text: the scanner's error, a name
// defined twice, a refinement used in its own expansion, and rfpp's
// warnings.
class DocumentAnalysis {
 public:
  DocumentAnalysis(std::string_view editor_text, FunctionBodies bodies);
  DocumentAnalysis(const DocumentAnalysis&) = delete;
  DocumentAnalysis& operator=(const DocumentAnalysis&) = delete;

  // Whether the scan succeeded: then model() and index() may be used.
  bool scanned() const { return index_.has_value(); }
  const SourceModel& model() const { return *model_; }
  const RefinementIndex& index() const { return *index_; }
  // The text offsets of the problems and of the model count in.
  std::string_view scanned_text() const { return scanned_text_; }
  const std::vector<Problem>& problems() const { return problems_; }
  // Whether the text translates: scanned, no name defined twice, no
  // refinement used in its own expansion.
  bool translates() const { return translates_; }

  // Offsets between the scanned text and the editor's.
  std::size_t editor_offset(std::size_t scanned_offset) const;
  std::size_t scanned_offset(std::size_t editor_offset) const;

 private:
  std::unique_ptr<SourceModel> model_;
  std::optional<RefinementIndex> index_;
  std::string_view scanned_text_;
  // The scanned offsets of the newlines that had a carriage return before
  // them in the editor's text, in order.
  std::vector<std::size_t> dropped_;
  std::vector<Problem> problems_;
  bool translates_ = false;
};

// Where the word, header or character at text[at] that a problem points at
// ends: a name's whole name, a header's name, else the one character (none
// at a line's end).
std::size_t problem_end(std::string_view text, std::size_t at);

}  // namespace rfpp
