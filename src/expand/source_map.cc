/*
 * Answers position queries on a filled source map: lookups by generated offset use binary search,
 * which relies on spans and markers standing in generated order without overlap, while the lookup
 * by source offset has to scan all spans.
 */
#include "expand/source_map.h"

#include <algorithm>

namespace rfpp {

std::optional<std::size_t> SourceMap::to_source(std::size_t generated) const {
  // The last span that begins at or before `generated`.
  const auto after = std::upper_bound(spans.begin(), spans.end(), generated,
                                      [](std::size_t at, const SourceSpan& span) { return at < span.generated; });
  if (after == spans.begin()) return std::nullopt;
  const SourceSpan& span = *(after - 1);
  // The nearest span may end before `generated`, which then lies in text the writer added. For a
  // span with source 10, generated 40 and size 5, offset 44 gives 14 and offset 45 gives none.
  if (generated >= span.generated + span.size) return std::nullopt;
  return span.source + (generated - span.generated);
}

std::vector<std::size_t> SourceMap::to_generated(std::size_t source) const {
  std::vector<std::size_t> found;
  for (const SourceSpan& span : spans) {
    if (source >= span.source && source < span.source + span.size)
      found.push_back(span.generated + (source - span.source));
  }
  return found;
}

std::optional<std::size_t> SourceMap::use_of_marker(std::size_t generated) const {
  const auto after = std::upper_bound(markers.begin(), markers.end(), generated,
                                      [](std::size_t at, const UseMarker& marker) { return at < marker.generated; });
  if (after == markers.begin() || generated >= (after - 1)->generated + (after - 1)->size) return std::nullopt;
  return (after - 1)->use;
}

}  // namespace rfpp
