/*
 * Carries positions between the protocol's line and character and the scanned text's offsets, with
 * the editor's text as the step between: the line table serves one half, the dropped carriage
 * returns the other.
 */
#pragma once

#include <nlohmann/json.hpp>

#include "server/language_server.h"
#include "server/refinement_queries.h"

namespace rfpp {

inline nlohmann::json position_json(TextPosition position) {
  return {{"line", position.line}, {"character", position.character}};
}

// Conversions between the protocol's positions and the scanned text's
// offsets for one document.
struct Places {
  // Both are references: the document needs its lines set, and the analysis must be of its present
  // text, or offsets land elsewhere.
  const OpenDocument& document;
  const DocumentAnalysis& analysis;
  PositionEncoding encoding;

  std::size_t offset(TextPosition position) const {
    return analysis.scanned_offset(offset_of_position(document.text, *document.lines, position, encoding));
  }
  TextPosition position(std::size_t offset) const {
    return position_of_offset(document.text, *document.lines, analysis.editor_offset(offset), encoding);
  }
  nlohmann::json range(TextSpan span) const {
    return {{"start", position_json(position(span.begin))}, {"end", position_json(position(span.end))}};
  }
  nlohmann::json location(TextSpan span) const { return {{"uri", document.uri}, {"range", range(span)}}; }
};

}  // namespace rfpp
