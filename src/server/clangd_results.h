#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/documents.h"
#include "server/generated_document.h"
#include "server/text_positions.h"

namespace rfpp {

// The names clangd knows a document's translation by: the generated file's
// URI and path, and its path with links resolved (clangd may name it either
// way, spelt as it likes).
struct TranslationNames {
  std::string uri;
  std::string path;
  std::string real_path;

  bool named_by(const nlohmann::json& uri) const;
};

// Places in a document's translation, as clangd names them, turned into
// places of the document.
struct TranslationPlaces {
  const TranslationNames& names;
  const GeneratedDocument& generated;
  const Places& places;
  PositionEncoding encoding;  // clangd's

  // A range of the translation as one of the document, or null where it
  // maps nowhere.
  nlohmann::json range(const nlohmann::json& r) const;
  // The same as a span of the scanned text.
  std::optional<TextSpan> scanned_span(const nlohmann::json& r) const;
  // A location (or location link) in the translation as one of the
  // document (null where it maps nowhere); one elsewhere (a header) as it is.
  nlohmann::json location(const nlohmann::json& l) const;
};

// Maps clangd's result of one kind of request to the document.
using ClangdMapper = nlohmann::json (*)(const TranslationPlaces& translation, const nlohmann::json& result);

nlohmann::json map_hover(const TranslationPlaces& translation, const nlohmann::json& result);
nlohmann::json map_locations(const TranslationPlaces& translation, const nlohmann::json& result);
nlohmann::json map_highlights(const TranslationPlaces& translation, const nlohmann::json& result);
nlohmann::json map_completion(const TranslationPlaces& translation, const nlohmann::json& result);
// A result that names no place (signature help), as it is.
nlohmann::json map_nothing(const TranslationPlaces& translation, const nlohmann::json& result);

// rfpp's completion items joined to clangd's mapped list (or standing alone
// without one): one item per label, clangd's first.
nlohmann::json merge_completions(const nlohmann::json& own, const nlohmann::json& clangd);

// One of clangd's diagnostics of the translation mapped in place to the
// document; null when it maps nowhere, or when what it finds is the
// expansion's layout, not the document's (below).
nlohmann::json map_diagnostic(const TranslationPlaces& translation, nlohmann::json diagnostic);

// Whether a diagnostic at scanned[at] that is about indentation is about the
// expansion's: "if (c) use" puts the body on lines of its own, with the
// body's indentation, so that a check of misleading indentation fires at the
// statement after it (and its note at the if). Such a statement's line, or
// the code line before it, ends with a use.
bool layout_of_an_expansion(const DocumentAnalysis& analysis, std::size_t at);

}  // namespace rfpp
