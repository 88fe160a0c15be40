#pragma once

#include <cstddef>

#include <nlohmann/json.hpp>

#include "server/documents.h"
#include "server/refinement_queries.h"

namespace rfpp {

// A request about a scanned .rf document: the document, its places, the
// scanned offset of the position asked about (0 for a request about the
// whole document), the refinement named there, and the parameters.
struct Query {
  const OpenDocument& document;
  const Places& places;
  std::size_t scanned = 0;
  NameAt name;
  const nlohmann::json& params;

  const DocumentAnalysis& analysis() const { return places.analysis; }
  const SourceModel& model() const { return places.analysis.model(); }
};

// rfpp's own answers about refinements, one per kind of request. Null (or
// an empty list) where rfpp has nothing to say; clangd may then answer.
nlohmann::json definition(const Query& query);
nlohmann::json references(const Query& query);
nlohmann::json highlights(const Query& query);
nlohmann::json hover(const Query& query);
nlohmann::json completion(const Query& query);
nlohmann::json prepare_rename(const Query& query);
nlohmann::json rename(const Query& query);
nlohmann::json document_symbols(const Query& query);
nlohmann::json folding_ranges(const Query& query);
nlohmann::json semantic_tokens(const Query& query);
nlohmann::json document_links(const Query& query);

// The legend of the semantic tokens.
nlohmann::json semantic_tokens_legend();

}  // namespace rfpp
