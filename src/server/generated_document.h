#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "expand/source_map.h"
#include "server/document_analysis.h"
#include "server/text_positions.h"
#include "source/source_model.h"

namespace rfpp {

// The translation of an editor's text that a C++ language server sees in
// its place: the generated text, with line directives, and the source map
// between it and the scanned text (the editor's, carriage returns before
// newlines dropped).
class GeneratedDocument {
 public:
  // The translation of `editor_text`, its line directives naming
  // `directive_file`; nothing when the text does not translate (rfpp's own
  // diagnostics say why) or its translation outgrows `limit` characters.
  static std::unique_ptr<GeneratedDocument> translate(std::string_view editor_text, FunctionBodies bodies,
                                                      const std::string& directive_file, std::size_t limit);

  // The same made from an analysis of the text, which is not scanned again.
  static std::unique_ptr<GeneratedDocument> of(const DocumentAnalysis& analysis, const std::string& directive_file,
                                               std::size_t limit);

  // A generated text and its source map. The lines refer to the text held
  // here: the document stays where it is made.
  GeneratedDocument(std::string text, SourceMap map);
  GeneratedDocument(const GeneratedDocument&) = delete;
  GeneratedDocument& operator=(const GeneratedDocument&) = delete;

  std::string_view text() const { return text_; }
  const EditorLines& lines() const { return lines_; }

  // Where the scanned character at `scanned` stands in the generated text:
  // in its first expansion when its refinement is used several times. A
  // place right after the last character of a span maps right after that
  // character's copy. Nothing for text that is not copied (headers, text
  // outside code that is left out).
  std::optional<std::size_t> generated_offset(std::size_t scanned) const;

  // Where the generated character at `generated` came from: the scanned
  // character copied there, or for a refinement's marker the use it stands
  // for; nothing for text the writer added (line directives, padding).
  std::optional<std::size_t> scanned_offset(std::size_t generated) const;

  // The scanned text's span for the generated [begin, end): its beginning
  // mapped, and its end mapped or, when it is not, the beginning's span
  // extended by the same length while it stays in one span.
  std::optional<std::pair<std::size_t, std::size_t>> scanned_span(std::size_t begin, std::size_t end) const;

 private:
  std::string text_;
  SourceMap map_;
  EditorLines lines_;
};

}  // namespace rfpp
