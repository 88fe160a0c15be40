/*
 * Turns one Query about a scanned document into the JSON an editor expects: places, edits,
 * symbols, folds, tokens and links. Answers about a name start from query.name, which the caller
 * has filled in; those about the whole document walk the function bodies, the refinements or the
 * text itself. Spans come as offsets into the scanned text, and query.places turns them into
 * editor positions. Without a refinement under the cursor the answers are null or an empty list,
 * except that rename throws a RequestError.
 */
#include "server/refinement_answers.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "server/file_uris.h"
#include "server/protocol.h"
#include "util/text.h"

namespace rfpp {

namespace {

using Json = nlohmann::json;

// The protocol's kinds of symbols, completions and highlights.
constexpr int function_symbol = 12;
constexpr int function_completion = 3;
constexpr int read_highlight = 2;
constexpr int write_highlight = 3;

// Semantic tokens: one type, refinements' names, and the modifiers of a
// definition's name.
const char* const token_types[] = {"macro"};
// The order matters: a token carries its modifiers as bits numbered by their place here,
// declaration 1 and definition 2. semantic_tokens() relies on that, and on "macro" being type 0.
const char* const token_modifiers[] = {"declaration", "definition"};

// `r` must be a real index: -1, which stands for no refinement, would become a huge subscript.
// Callers test query.name.refinement first.
const Refinement& refinement_of(const Query& query, Index r) {
  return query.model().refinements[static_cast<std::size_t>(r)];
}

std::string_view body_of(const SourceModel& model, const Refinement& refinement) {
  // The max turns a body_end that lies before body_begin into an empty body instead of a reversed
  // slice.
  return slice(model.text, refinement.body_begin, std::max(refinement.body_begin, refinement.body_end));
}

// The header and uses of the refinement named, as `entry(span, is_header)`.
Json header_and_uses(const Query& query, bool with_header, const auto& entry) {
  Json found = Json::array();
  // No refinement gives an empty array, not null, so callers can return or embed the result as it
  // is.
  if (query.name.refinement < 0) return found;
  if (with_header) found.push_back(entry(header_name(query.model(), query.name.refinement), true));
  for (const TextSpan use : uses_of(query.analysis(), query.name.refinement)) found.push_back(entry(use, false));
  return found;
}

}  // namespace

Json semantic_tokens_legend() { return {{"tokenTypes", token_types}, {"tokenModifiers", token_modifiers}}; }

Json definition(const Query& query) {
  if (query.name.refinement < 0) return nullptr;
  return query.places.location(header_name(query.model(), query.name.refinement));
}

Json references(const Query& query) {
  // A missing context or flag reads as false, and the header is then left out.
  const bool declaration = query.params.value("/context/includeDeclaration"_json_pointer, false);
  return header_and_uses(query, declaration, [&](TextSpan span, bool) { return query.places.location(span); });
}

Json highlights(const Query& query) {
  return header_and_uses(query, true, [&](TextSpan span, bool header) {
    return Json{{"range", query.places.range(span)}, {"kind", header ? write_highlight : read_highlight}};
  });
}

Json hover(const Query& query) {
  if (query.name.refinement < 0) return nullptr;
  // Copied so that its final newlines can be dropped: a body "a;\n\n" is shown as "a;" with the
  // closing fence on the very next line.
  std::string body(body_of(query.model(), refinement_of(query, query.name.refinement)));
  while (!body.empty() && body.back() == '\n') body.pop_back();
  return {{"contents", {{"kind", "markdown"}, {"value", "```cpp\n" + body + "\n```"}}},
          {"range", query.places.range(query.name.span)}};
}

Json completion(const Query& query) {
  Json items = Json::array();
  // visible_refinements() has already settled which refinement a name means at the cursor, so a
  // label is not offered twice.
  for (const Index r : visible_refinements(query.analysis(), query.scanned)) {
    const Refinement& refinement = refinement_of(query, r);
    if (refinement.name_size == 0) continue;  // a header without a name, being typed
    std::string_view body = body_of(query.model(), refinement);
    // When there is no newline, find() gives npos and the whole body is kept. A body "  x = 1;\n
    // y = 2;" gives the detail "x = 1;".
    body = body.substr(0, body.find('\n'));
    while (!body.empty() && (body.front() == ' ' || body.front() == '\t')) body.remove_prefix(1);
    items.push_back({{"label", query.model().name_of(refinement)}, {"kind", function_completion}, {"detail", body}});
  }
  return items;
}

Json prepare_rename(const Query& query) {
  if (query.name.refinement < 0) return nullptr;
  // The range is that of the name under the cursor, be it the header or a use, while rename()
  // edits them all.
  return {{"range", query.places.range(query.name.span)},
          {"placeholder", query.model().name_of(refinement_of(query, query.name.refinement))}};
}

Json rename(const Query& query) {
  using protocol::RequestError;
  if (query.name.refinement < 0) throw RequestError{protocol::request_failed, "no refinement here"};
  const std::string new_name = protocol::member(query.params, "newName").get<std::string>();
  // Asked before any edit is built; an empty refusal means the name may be used.
  const std::string refusal = rename_refusal(query.analysis(), query.name.refinement, new_name);
  if (!refusal.empty()) throw RequestError{protocol::request_failed, refusal};
  // The header is always among the edits, since uses renamed without it would no longer name the
  // refinement.
  Json edits = header_and_uses(query, true, [&](TextSpan span, bool) {
    return Json{{"range", query.places.range(span)}, {"newText", new_name}};
  });
  // The edits are keyed by this document alone, because the uses of a refinement lie within its
  // own function body.
  return {{"changes", {{query.document.uri, std::move(edits)}}}};
}

Json document_symbols(const Query& query) {
  const SourceModel& model = query.model();
  Json symbols = Json::array();
  for (const FunctionBody& body : function_bodies(query.analysis())) {
    Json children = Json::array();
    for (const Index r : body.refinements) {
      const Refinement& refinement = refinement_of(query, r);
      const TextSpan name = header_name(model, r);
      // A header still being typed may have no name, and the protocol wants a symbol's name not to
      // be empty.
      children.push_back({{"name", name.end > name.begin ? std::string(model.name_of(refinement)) : "(no name)"},
                          {"kind", function_symbol},
                          {"range", query.places.range({refinement.header_begin, refinement.definition_end})},
                          {"selectionRange", query.places.range(name)}});
    }
    // The protocol wants selectionRange to lie within range; function_bodies() starts the range no
    // later than the line of the name for this.
    symbols.push_back({{"name", body.name},
                       {"kind", function_symbol},
                       {"range", query.places.range(body.range)},
                       {"selectionRange", query.places.range(body.selection)},
                       {"children", std::move(children)}});
  }
  return symbols;
}

Json folding_ranges(const Query& query) {
  Json ranges = Json::array();
  const auto fold = [&](std::size_t begin, std::size_t end) {
    const std::int64_t first = query.places.position(begin).line;
    const std::int64_t last = query.places.position(end).line;
    if (last > first) ranges.push_back({{"startLine", first}, {"endLine", last}});
  };
  for (const FunctionBody& body : function_bodies(query.analysis())) fold(body.range.begin, body.range.end);
  for (const Refinement& refinement : query.model().refinements) {
    fold(refinement.header_begin, refinement.definition_end);
  }
  return ranges;
}

Json semantic_tokens(const Query& query) {
  const SourceModel& model = query.model();
  struct Token {
    TextSpan span;
    bool definition;
  };
  std::vector<Token> tokens;
  for (const FunctionBody& body : function_bodies(query.analysis())) {
    // front() relies on function_bodies() never returning a body without refinements. Any of them
    // would do, as they share their function's bounds.
    const Refinement& first = refinement_of(query, body.refinements.front());
    for (const Index r : body.refinements) {
      const TextSpan name = header_name(model, r);
      if (name.end > name.begin) tokens.push_back({name, true});
    }
    // function_end itself belongs to the function, whereas for_each_use() stops before its end,
    // hence the 1 added.
    for_each_use(query.analysis(), first.function_begin, std::size_t{first.function_end} + 1,
                 [&](TextSpan span, Index) {
                   tokens.push_back({span, false});
                 });
  }
  // Names and uses were gathered separately, but each token is sent relative to the one before it,
  // so they must be in text order first.
  std::sort(tokens.begin(), tokens.end(), [](const Token& a, const Token& b) { return a.span.begin < b.span.begin; });
  Json data = Json::array();
  TextPosition previous;
  for (const Token& token : tokens) {
    const TextPosition at = query.places.position(token.span.begin);
    data.push_back(at.line - previous.line);
    data.push_back(at.line == previous.line ? at.character - previous.character : at.character);
    data.push_back(length_in(slice(model.text, token.span.begin, token.span.end), query.places.encoding));
    data.push_back(0);
    // 3 sets both modifier bits, declaration and definition; a use has none.
    data.push_back(token.definition ? 3 : 0);
    previous = at;
  }
  return {{"data", std::move(data)}};
}

Json document_links(const Query& query) {
  Json links = Json::array();
  // A document without a path has no folder to resolve names against, so it gets no links.
  if (!query.document.path) return links;
  const std::filesystem::path folder = std::filesystem::path(*query.document.path).parent_path();
  const std::string_view text = query.analysis().scanned_text();
  // Each line '#include "name"' (blanks allowed around '#'): a link from the
  // name to the file beside the document that it names.
  for (std::size_t line = 0; line < text.size();) {
    // The last line may lack a newline; find() then gives npos, and the min makes the line end
    // with the text.
    const std::size_t line_end = std::min(text.find('\n', line), text.size());
    std::size_t at = line;
    const auto blanks = [&] {
      while (at < line_end && (text[at] == ' ' || text[at] == '\t')) ++at;
    };
    // Moves `at` on only when the word matches. The words hold no newline, so a match cannot run
    // into the next line.
    const auto word = [&](std::string_view expected) {
      if (text.substr(at, expected.size()) != expected) return false;
      at += expected.size();
      return true;
    };
    blanks();
    if (word("#")) {
      blanks();
      if (word("include")) {
        blanks();
        // In '#include "a/b.h"' the quotes are at 9 and 15, so the name is the 5 characters from
        // 10. A closing quote that is missing or on a later line fails close < line_end, and ""
        // fails close > at + 1.
        const std::size_t close = at < line_end ? text.find('"', at + 1) : std::string_view::npos;
        if (at < line_end && text[at] == '"' && close < line_end && close > at + 1) {
          const std::string name(text.substr(at + 1, close - at - 1));
          // The path is tidied as text only, and whether the file exists is not checked: folder
          // /p/src with the name ../inc/a.h gives /p/inc/a.h.
          const std::filesystem::path target =
              std::filesystem::path(name).is_absolute() ? std::filesystem::path(name) : folder / name;
          links.push_back({{"range", query.places.range({at + 1, close})},
                           {"target", uri_of_path(target.lexically_normal().string())}});
        }
      }
    }
    line = line_end + 1;
  }
  return links;
}

}  // namespace rfpp
