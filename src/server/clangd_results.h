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

// clangd's diagnostics of the translation mapped in place (a large
// translation may have thousands), those that map nowhere and repeats left
// out.
std::vector<nlohmann::json> map_diagnostics(const TranslationPlaces& translation, nlohmann::json& diagnostics);

}  // namespace rfpp
