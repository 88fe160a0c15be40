/*
 * Keeps the open documents by URI and derives things from their texts only when asked. Opening or
 * changing a document stores the new text, rebuilds its line table and drops the analysis and
 * translation; the next request makes them again, the translation from the analysis. A pointer to
 * a document holds until it is closed, since map nodes do not move.
 */
#include "server/documents.h"

#include <algorithm>

#include "server/file_uris.h"

namespace rfpp {

namespace {

// The most characters a translation may have: a refinement used twice in
// the next, level upon level, doubles the text with each level.
constexpr std::size_t translation_limit = std::size_t{64} << 20;

}  // namespace

OpenDocument* Documents::find(std::string_view uri) {
  const auto found = documents_.find(uri);
  return found == documents_.end() ? nullptr : &found->second;
}

OpenDocument& Documents::open(const std::string& uri, std::string text, std::int64_t version, bool refinements) {
  OpenDocument& document = documents_[uri];
  document = OpenDocument{};
  document.uri = uri;
  document.path = path_of_uri(uri);
  document.text = std::move(text);
  document.version = version;
  document.refinements = refinements;
  // Built from the stored text, after the move, as the lines refer to it.
  document.lines.emplace(document.text);
  document.diagnostics_due = refinements;
  return document;
}

void Documents::close(std::string_view uri) {
  const auto found = documents_.find(uri);
  if (found != documents_.end()) documents_.erase(found);
}

void Documents::change(OpenDocument& document, const nlohmann::json& change) {
  using protocol::member;
  // What is known of the text goes first: a change that fails halfway
  // leaves the changes before it made.
  document.analysis.reset();
  document.translation.reset();
  document.translation_made = false;
  document.diagnostics_due = document.refinements;
  ++document.changes;
  std::string text = member(change, "text").get<std::string>();
  if (!change.contains("range")) {
    document.text = std::move(text);
  } else {
    const nlohmann::json& range = change["range"];
    const auto offset = [&](const char* end) {
      return offset_of_position(document.text, *document.lines, protocol::position_of(member(range, end)), encoding);
    };
    const std::size_t begin = offset("start");
    // A range whose end comes before its start, say 10 to 4, becomes an insertion at 10; otherwise
    // the subtraction below would wrap around.
    const std::size_t end = std::max(begin, offset("end"));
    document.text.replace(begin, end - begin, text);
  }
  // A following change's range counts in the text this one leaves.
  document.lines.emplace(document.text);
}

const DocumentAnalysis& Documents::analysis(OpenDocument& document) {
  if (document.analysis == nullptr) document.analysis = std::make_shared<DocumentAnalysis>(document.text, bodies);
  return *document.analysis;
}

std::shared_ptr<const GeneratedDocument> Documents::translation(OpenDocument& document) {
  if (!document.translation_made && document.refinements && document.path) {
    document.translation = GeneratedDocument::of(analysis(document), *document.path, translation_limit);
    // Set even when the result is null, so a text that does not translate is not tried again until
    // it changes.
    document.translation_made = true;
  }
  return document.translation;
}

}  // namespace rfpp
