/*
 * Turns clangd's answers about a document's generated translation into answers about the document.
 * A position goes from line and character to an offset in the generated text, then to a span of
 * the scanned text in scanned_span(), and from there to the document through places. A null from
 * range() or location() says that there is no such place, and each mapper decides what that costs:
 * a hover loses its range, a list loses the item, a completion edit becomes an insertion.
 * map_diagnostic() also drops indentation findings that come from how a use was expanded.
 */
#include "server/clangd_results.h"

#include <set>

#include "server/file_uris.h"
#include "server/protocol.h"
#include "server/refinement_queries.h"
#include "util/char_classes.h"

namespace rfpp {

namespace {

using Json = nlohmann::json;

// The places of a list (or of a single item, as a list), mapped, those that
// map nowhere left out, repeats too.
template <typename Map>
Json each(const Json& list, const Map& map) {
  Json kept = Json::array();
  // The protocol lets a definition be one location or an array of them; wrapping the single one
  // lets one loop serve both.
  for (const Json& item : list.is_array() ? list : Json::array({list})) {
    Json mapped = map(item);
    if (!mapped.is_null()) kept.push_back(std::move(mapped));
  }
  // Repeats are looked for after the mapping, since places that differ in the translation can be
  // equal in the document.
  return protocol::without_repeats(std::move(kept));
}

// A position's number as clangd gave it: nothing for one of another kind
// or beyond the 64-bit range.
std::optional<std::int64_t> integer_in(const Json& position, const char* name) {
  const auto found = position.find(name);
  // A missing member counts as 0; only a wrong kind or size fails the position.
  if (found == position.end()) return 0;
  if (found->is_number_unsigned()) {
    const std::uint64_t number = found->get<std::uint64_t>();
    // Checked before the cast, which would make 2^63 negative.
    if (number > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  if (found->is_number_integer()) return found->get<std::int64_t>();
  return std::nullopt;
}

}  // namespace

bool TranslationNames::named_by(const Json& given) const {
  if (!given.is_string()) return false;
  const std::string& text = given.get_ref<const std::string&>();
  // The same text settles it at once; another spelling is decoded to a path, which may match with
  // or without links resolved.
  if (text == uri) return true;
  const std::optional<std::string> given_path = path_of_uri(text);
  return given_path && (*given_path == path || *given_path == real_path);
}

Json TranslationPlaces::range(const Json& r) const {
  const std::optional<TextSpan> span = scanned_span(r);
  if (!span) return nullptr;
  return places.range(*span);
}

std::optional<TextSpan> TranslationPlaces::scanned_span(const Json& r) const {
  if (!r.is_object() || !r.contains("start") || !r.contains("end")) return std::nullopt;
  const auto offset = [&](const Json& p) -> std::optional<std::size_t> {
    if (!p.is_object()) return std::nullopt;
    const std::optional<std::int64_t> line = integer_in(p, "line");
    const std::optional<std::int64_t> character = integer_in(p, "character");
    if (!line || !character) return std::nullopt;
    return offset_of_position(generated.text(), generated.lines(), {*line, *character}, encoding);
  };
  const std::optional<std::size_t> begin = offset(r["start"]);
  const std::optional<std::size_t> end = offset(r["end"]);
  if (!begin || !end) return std::nullopt;
  // The two ends are mapped together, as one span, so a range is never put together from ends that
  // were mapped apart.
  const auto span = generated.scanned_span(*begin, *end);
  if (!span) return std::nullopt;
  return TextSpan{span->first, span->second};
}

Json TranslationPlaces::location(const Json& l) const {
  if (!l.is_object()) return nullptr;
  if (l.contains("targetUri")) {  // a LocationLink
    if (!names.named_by(l["targetUri"])) return l;
    Json link = l;
    link["targetUri"] = places.document.uri;
    link["targetRange"] = range(l.value("targetRange", Json()));
    link["targetSelectionRange"] = range(l.value("targetSelectionRange", Json()));
    // This range lies in the translation and is not mapped; without it an editor falls back on the
    // word at the cursor.
    link.erase("originSelectionRange");
    // A link needs both of its ranges, so one that maps nowhere drops the whole link.
    if (link["targetRange"].is_null() || link["targetSelectionRange"].is_null()) return nullptr;
    return link;
  }
  if (!l.contains("uri") || !names.named_by(l["uri"])) return l;
  Json mapped = range(l.value("range", Json()));
  if (mapped.is_null()) return nullptr;
  return {{"uri", places.document.uri}, {"range", std::move(mapped)}};
}

Json map_hover(const TranslationPlaces& translation, const Json& result) {
  Json hover = result;
  if (hover.is_object() && hover.contains("range")) {
    Json mapped = translation.range(hover["range"]);
    // The hover's text is still of use without a place, so only the range goes.
    if (mapped.is_null()) {
      hover.erase("range");
    } else {
      hover["range"] = std::move(mapped);
    }
  }
  return hover;
}

Json map_locations(const TranslationPlaces& translation, const Json& result) {
  return each(result, [&](const Json& l) { return translation.location(l); });
}

Json map_highlights(const TranslationPlaces& translation, const Json& result) {
  return each(result, [&](const Json& highlight) -> Json {
    Json mapped = translation.range(highlight.value("range", Json()));
    if (mapped.is_null()) return nullptr;
    Json kept = highlight;
    kept["range"] = std::move(mapped);
    return kept;
  });
}

Json map_completion(const TranslationPlaces& translation, const Json& result) {
  // A bare array is wrapped as a complete list so that the loop below sees one shape. Whatever has
  // no array of items, a null result included, gives an empty array.
  Json list = result.is_array() ? Json{{"isIncomplete", false}, {"items", result}} : result;
  if (!list.is_object() || !list.contains("items") || !list["items"].is_array()) return Json::array();
  for (Json& item : list["items"]) {
    if (item.contains("textEdit")) {
      Json& edit = item["textEdit"];
      // An edit that maps nowhere becomes a plain insertion of its text.
      bool mapped = true;
      // An edit has either a range or an insert and a replace range. Those present must all map:
      // one failure rejects the edit.
      for (const char* field : {"range", "insert", "replace"}) {
        if (!edit.contains(field)) continue;
        edit[field] = translation.range(edit[field]);
        mapped = mapped && !edit[field].is_null();
      }
      if (!mapped) {
        // With neither an edit nor insertText an editor inserts the label, so the edit's text is
        // saved first. It must be read before the erase, as edit refers into the item.
        if (!item.contains("insertText")) item["insertText"] = edit.value("newText", "");
        item.erase("textEdit");
      }
    }
    if (item.contains("additionalTextEdits")) {
      // Here an edit that maps nowhere is dropped alone, and the item stays.
      item["additionalTextEdits"] = each(item["additionalTextEdits"], [&](const Json& edit) -> Json {
        Json mapped = translation.range(edit.value("range", Json()));
        if (mapped.is_null()) return nullptr;
        return {{"range", std::move(mapped)}, {"newText", edit.value("newText", "")}};
      });
    }
  }
  return list;
}

Json map_nothing(const TranslationPlaces&, const Json& result) { return result; }

Json merge_completions(const Json& own, const Json& clangd) {
  Json items = clangd.is_object() ? clangd.value("items", Json::array()) : clangd.is_array() ? clangd : Json::array();
  std::set<std::string> labels;
  for (const Json& item : items) labels.insert(item.value("label", ""));
  for (const Json& item : own) {
    // With foo from clangd, and foo and bar of our own, the list is clangd's foo and then bar.
    if (labels.count(item.value("label", "")) == 0) items.push_back(item);
  }
  return {{"isIncomplete", clangd.is_object() && clangd.value("isIncomplete", false)}, {"items", std::move(items)}};
}

Json map_diagnostic(const TranslationPlaces& translation, Json diagnostic) {
  if (!diagnostic.is_object()) return nullptr;
  // The scanned span is asked for rather than range(), because the layout test below needs its
  // begin; the document's range is made from the same span.
  const std::optional<TextSpan> span = translation.scanned_span(diagnostic.value("range", Json()));
  if (!span) return nullptr;
  const std::string code =
      diagnostic.contains("code") && diagnostic["code"].is_string() ? diagnostic["code"].get<std::string>() : "";
  // value() throws when the member's type does not fit the default's, so the type is checked
  // before the string is taken.
  const std::string message = diagnostic.value("message", Json("")).is_string() ? diagnostic.value("message", "") : "";
  // A finding that carries neither code is still known by its wording.
  const bool indentation = code == "readability-misleading-indentation" || code == "-Wmisleading-indentation" ||
                           message.starts_with("Did you mean this line to be inside this '");
  if (indentation && layout_of_an_expansion(translation.places.analysis, span->begin)) return nullptr;
  diagnostic["range"] = translation.places.range(*span);
  diagnostic["source"] = "clangd";
  if (diagnostic.contains("relatedInformation") && diagnostic["relatedInformation"].is_array()) {
    Json related = Json::array();
    // A related place that maps nowhere loses its entry, not the diagnostic.
    for (Json& information : diagnostic["relatedInformation"]) {
      Json where = translation.location(information.value("location", Json()));
      if (!where.is_null()) {
        related.push_back({{"location", std::move(where)}, {"message", information.value("message", "")}});
      }
    }
    diagnostic["relatedInformation"] = std::move(related);
  }
  return diagnostic;
}

bool layout_of_an_expansion(const DocumentAnalysis& analysis, std::size_t at) {
  if (!analysis.scanned()) return false;
  const std::string_view text = analysis.scanned_text();
  // Whether the line that ends at text[end] (its newline, or the text's
  // end) ends with a use; and where that line begins.
  const auto ends_with_use = [&](std::size_t end) {
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    // The use must be the last thing on the line but for blanks: "if (c) USE" can pass, "if (c)
    // USE;" cannot.
    if (end == 0 || !is_identifier_char(text[end - 1])) return false;
    return analysis.index().use_at(word_begin_before(text, end)) >= 0;
  };
  at = std::min(at, text.size());
  // On the last line find() gives npos, which min() turns into the text's end.
  const std::size_t line_end = std::min(text.find('\n', at), text.size());
  if (ends_with_use(line_end)) return true;
  // The code line before: blank lines skipped.
  std::size_t before = text.rfind('\n', at == 0 ? 0 : at - 1);
  // before is the newline that ends the line under test. Take "if (c) USE", an empty line and "
  // next();" with at 14: before is 11, whose line is blank, then 10, and the text from 0 to 10 is
  // the line that decides.
  while (before != std::string_view::npos && before > 0) {
    const std::size_t begin = text.rfind('\n', before - 1);
    const std::size_t first = begin == std::string_view::npos ? 0 : begin + 1;
    if (text.substr(first, before - first).find_first_not_of(" \t") != std::string_view::npos) {
      return ends_with_use(before);
    }
    if (begin == std::string_view::npos) break;
    before = begin;
  }
  return false;
}

}  // namespace rfpp
