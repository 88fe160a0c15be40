#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/document_analysis.h"
#include "server/generated_document.h"
#include "server/protocol.h"
#include "server/refinement_queries.h"
#include "server/text_positions.h"

namespace rfpp {

// An open document: the editor's draft (text and version), what rfpp makes
// of that version (made on demand, once), and the compiler check's
// diagnostics of the last save.
struct OpenDocument {
  std::string uri;
  std::optional<std::string> path;  // of a file: URI
  std::string text;
  std::int64_t version = 0;
  bool refinements = false;  // a .rf document
  std::optional<EditorLines> lines;
  // Changes of the text so far: a version of the text, whatever the client
  // numbers it.
  std::uint64_t changes = 0;

  std::shared_ptr<const DocumentAnalysis> analysis;
  // The translation with line directives and its source map (null when the
  // text does not translate); made once for clangd and the check.
  std::shared_ptr<const GeneratedDocument> translation;
  bool translation_made = false;
  bool diagnostics_due = false;

  // The compiler's diagnostics from the check of the last save, as sent,
  // and the number of that check (a later save's check replaces an
  // earlier's).
  std::vector<nlohmann::json> compiler_diagnostics;
  std::uint64_t check = 0;
};

// Conversions between the protocol's positions and the scanned text's
// offsets for one document.
struct Places {
  const OpenDocument& document;
  const DocumentAnalysis& analysis;
  PositionEncoding encoding;

  std::size_t offset(TextPosition position) const {
    return analysis.scanned_offset(offset_of_position(document.text, *document.lines, position, encoding));
  }
  TextPosition position(std::size_t offset) const {
    return position_of_offset(document.text, *document.lines, analysis.editor_offset(offset), encoding);
  }
  nlohmann::json range(TextSpan span) const { return protocol::range_json(position(span.begin), position(span.end)); }
  nlohmann::json location(TextSpan span) const { return {{"uri", document.uri}, {"range", range(span)}}; }
};

// The open documents, and what is made of their texts, shared by the
// server's answers and the bridge to clangd.
class Documents {
 public:
  // How texts are read and positions counted: set at initialization.
  FunctionBodies bodies = FunctionBodies::dialect;
  PositionEncoding encoding = PositionEncoding::utf16;

  OpenDocument* find(std::string_view uri);
  // A new document in the place of `uri` (one open there is replaced).
  OpenDocument& open(const std::string& uri, std::string text, std::int64_t version, bool refinements);
  void close(std::string_view uri);
  // Applies one change ({"text"} or {"range", "text"}), forgetting what was
  // made of the text before.
  void change(OpenDocument& document, const nlohmann::json& change);

  const DocumentAnalysis& analysis(OpenDocument& document);
  std::shared_ptr<const GeneratedDocument> translation(OpenDocument& document);
  Places places(OpenDocument& document) { return {document, analysis(document), encoding}; }

  auto begin() { return documents_.begin(); }
  auto end() { return documents_.end(); }
  auto begin() const { return documents_.begin(); }
  auto end() const { return documents_.end(); }

 private:
  std::map<std::string, OpenDocument, std::less<>> documents_;
};

}  // namespace rfpp
