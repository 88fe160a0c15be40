// The language server's side of clangd: the documents' translations kept
// open in clangd, the requests about C++ passed on with their positions
// mapped to the translation, and clangd's answers and diagnostics mapped
// back to the .rf document.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <set>

#include "server/document_places.h"
#include "server/file_uris.h"
#include "server/language_server.h"

namespace rfpp {

namespace {

using Json = nlohmann::json;

// The most characters a translation given to clangd may have.
constexpr std::size_t translation_limit = std::size_t{64} << 20;
// How long a request waits for clangd before rfpp answers without it.
constexpr std::chrono::seconds clangd_patience{10};
// The protocol's code for a request the client cancelled.
constexpr int request_cancelled = -32800;

// Drops repeated entries (a refinement's body expanded at two uses gives
// clangd's answer twice, at one place of the .rf document).
Json without_repeats(const Json& list) {
  Json kept = Json::array();
  std::set<std::string> seen;
  for (const Json& item : list) {
    if (seen.insert(item.dump()).second) kept.push_back(item);
  }
  return kept;
}

// Whether `uri` names the document's generated file.
bool names_translation(const OpenDocument& document, const Json& uri) {
  if (!uri.is_string()) return false;
  const std::string& text = uri.get_ref<const std::string&>();
  if (text == document.generated_uri) return true;
  const std::optional<std::string> path = path_of_uri(text);
  return path && (*path == document.generated_path || *path == document.generated_real_path);
}

// Places in a document's translation, as clangd names them, turned into
// places of the document.
struct TranslationPlaces {
  const OpenDocument& document;
  const GeneratedDocument& generated;
  const Places& places;
  PositionEncoding encoding;  // clangd's

  // A range of the translation as one of the document, or null where it
  // maps nowhere.
  Json range(const Json& r) const {
    if (!r.is_object() || !r.contains("start") || !r.contains("end")) return nullptr;
    const auto offset = [&](const Json& p) {
      return offset_of_position(generated.text(), generated.lines(),
                                {p.value("line", std::int64_t{0}), p.value("character", std::int64_t{0})}, encoding);
    };
    const auto span = generated.scanned_span(offset(r["start"]), offset(r["end"]));
    if (!span) return nullptr;
    return places.range({span->first, span->second});
  }

  // A location in the translation as one of the document (null where it
  // maps nowhere); one elsewhere (a header) as it is.
  Json location(const Json& l) const {
    if (!l.is_object()) return nullptr;
    if (l.contains("targetUri")) {  // a LocationLink
      if (!names_translation(document, l["targetUri"])) return l;
      Json link = l;
      link["targetUri"] = document.uri;
      link["targetRange"] = range(l.value("targetRange", Json()));
      link["targetSelectionRange"] = range(l.value("targetSelectionRange", Json()));
      link.erase("originSelectionRange");
      if (link["targetRange"].is_null() || link["targetSelectionRange"].is_null()) return nullptr;
      return link;
    }
    if (!l.contains("uri") || !names_translation(document, l["uri"])) return l;
    Json mapped = range(l.value("range", Json()));
    if (mapped.is_null()) return nullptr;
    return {{"uri", document.uri}, {"range", std::move(mapped)}};
  }
};

}  // namespace

std::vector<std::string> LanguageServer::clangd_command() const {
  if (!initialized_ || shutting_down_ || clangd_words_.empty()) return {};
  std::vector<std::string> command = clangd_words_;
  command.emplace_back("--log=error");
  return command;
}

void LanguageServer::send_to_clangd(const Json& message) {
  to_clangd_.push_back(message.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void LanguageServer::close_in_clangd(const OpenDocument& document) {
  send_to_clangd({{"jsonrpc", "2.0"},
                  {"method", "textDocument/didClose"},
                  {"params", {{"textDocument", {{"uri", document.generated_uri}}}}}});
}

void LanguageServer::cancel_in_clangd(std::int64_t id) {
  send_to_clangd({{"jsonrpc", "2.0"}, {"method", "$/cancelRequest"}, {"params", {{"id", id}}}});
}

std::vector<std::string> LanguageServer::take_clangd_outgoing() { return std::exchange(to_clangd_, {}); }

void LanguageServer::clangd_started() {
  clangd_ = ClangdState::starting;
  to_clangd_.clear();
  // The client's own wishes for documents (snippets, markdown), and
  // positions in UTF-8, which clangd then counts in.
  Json capabilities = {{"textDocument", client_capabilities_.value("textDocument", Json::object())},
                       {"general", {{"positionEncodings", {"utf-8"}}}},
                       {"offsetEncoding", {"utf-8"}}};
  capabilities["textDocument"]["publishDiagnostics"] = {{"relatedInformation", true}, {"versionSupport", true}};
  send_to_clangd({{"jsonrpc", "2.0"},
                  {"id", 0},
                  {"method", "initialize"},
                  {"params", {{"processId", static_cast<std::int64_t>(::getpid())},
                              {"rootUri", root_uri_},
                              {"capabilities", std::move(capabilities)}}}});
}

void LanguageServer::clangd_stopped() {
  clangd_ = ClangdState::off;
  to_clangd_.clear();
  for (const auto& [id, forwarded] : std::exchange(forwarded_, {})) answer_forwarded(forwarded, nullptr);
  for (auto& [uri, document] : documents_) {
    document.generated.reset();
    document.generated_stale = true;
    if (!document.clangd_diagnostics.empty()) {
      document.clangd_diagnostics.clear();
      document.diagnostics_due = true;
    }
  }
}

bool LanguageServer::clangd_update_due() const {
  if (clangd_ != ClangdState::ready) return false;
  return std::any_of(documents_.begin(), documents_.end(), [](const auto& entry) {
    return entry.second.refinements && entry.second.generated_stale;
  });
}

void LanguageServer::update_clangd() {
  if (clangd_ != ClangdState::ready) return;
  for (auto& [uri, document] : documents_) {
    if (!document.generated_stale) continue;
    try {
      update_in_clangd(document);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "rfpp: %s not given to clangd: %s\n", uri.c_str(), error.what());
    }
  }
}

void LanguageServer::update_in_clangd(OpenDocument& document) {
  document.generated_stale = false;
  if (!document.refinements || document.generated_uri.empty()) return;
  const std::optional<std::string> path = path_of_uri(document.uri);
  std::shared_ptr<const GeneratedDocument> generated = GeneratedDocument::translate(
      document.text, cxx_functions_ ? FunctionBodies::cxx : FunctionBodies::dialect, *path, translation_limit);
  if (generated == nullptr) {
    // The text does not translate (rfpp says why): clangd forgets it until
    // it does again.
    if (document.generated != nullptr) {
      close_in_clangd(document);
      document.generated.reset();
      document.clangd_diagnostics.clear();
      document.diagnostics_due = true;
    }
    return;
  }
  const std::string_view text = generated->text();
  ++document.generated_version;
  if (document.generated == nullptr) {
    if (!document.fallback_command.empty()) {
      // clangd's own extension: the compile command of one file.
      send_to_clangd(
          {{"jsonrpc", "2.0"},
           {"method", "workspace/didChangeConfiguration"},
           {"params", {{"settings", {{"compilationDatabaseChanges",
                                      {{document.fallback_command.back(),
                                        {{"workingDirectory", document.fallback_directory},
                                         {"compilationCommand", document.fallback_command}}}}}}}}}});
    }
    send_to_clangd({{"jsonrpc", "2.0"},
                    {"method", "textDocument/didOpen"},
                    {"params", {{"textDocument", {{"uri", document.generated_uri}, {"languageId", "cpp"},
                                                  {"version", document.generated_version}, {"text", text}}}}}});
  } else {
    send_to_clangd({{"jsonrpc", "2.0"},
                    {"method", "textDocument/didChange"},
                    {"params", {{"textDocument", {{"uri", document.generated_uri}, {"version", document.generated_version}}},
                                {"contentChanges", Json::array({{{"text", text}}})}}}});
  }
  document.generated = std::move(generated);
}

bool LanguageServer::forward(const std::string& method, const Json& id, OpenDocument& document, std::size_t scanned,
                             const Json& params, Json own) {
  if (clangd_ != ClangdState::ready || id.is_null()) return false;
  if (document.generated_stale) update_in_clangd(document);
  if (document.generated == nullptr) return false;
  const std::optional<std::size_t> generated = document.generated->generated_offset(scanned);
  // Text that is in no translation (a definition's header): nothing to ask.
  if (!generated) return false;
  Json passed = params;
  passed["textDocument"] = {{"uri", document.generated_uri}};
  passed["position"] =
      position_json(position_of_offset(document.generated->text(), document.generated->lines(), *generated, clangd_encoding_));
  const std::int64_t clangd_id = ++clangd_ids_;
  send_to_clangd({{"jsonrpc", "2.0"}, {"id", clangd_id}, {"method", method}, {"params", std::move(passed)}});
  forwarded_[clangd_id] = {id, method, document.uri, std::move(own), document.generated, document.changes,
                           std::chrono::steady_clock::now()};
  answered_later_ = true;
  return true;
}

void LanguageServer::answer_forwarded(const Forwarded& forwarded, const Json& result) {
  Json answer = nullptr;
  const auto found = documents_.find(forwarded.uri);
  // An answer about the text as it was when clangd was asked, mapped with
  // that text's map; after a change its places would be wrong.
  if (found != documents_.end() && !result.is_null() && found->second.changes == forwarded.changes &&
      forwarded.generated != nullptr) {
    answer = from_clangd(found->second, *forwarded.generated, forwarded.method, result);
  }
  // rfpp's completions join clangd's (or stand alone without them).
  if (forwarded.method == "textDocument/completion") {
    Json items = answer.is_object() ? answer.value("items", Json::array()) : answer.is_array() ? answer : Json::array();
    std::set<std::string> labels;
    for (const Json& item : items) labels.insert(item.value("label", ""));
    for (const Json& item : forwarded.own) {
      if (labels.count(item.value("label", "")) == 0) items.push_back(item);
    }
    answer = {{"isIncomplete", answer.is_object() && answer.value("isIncomplete", false)}, {"items", std::move(items)}};
  }
  send({{"jsonrpc", "2.0"}, {"id", forwarded.client_id}, {"result", std::move(answer)}});
}

void LanguageServer::answer_late_requests(std::chrono::steady_clock::time_point now) {
  for (auto it = forwarded_.begin(); it != forwarded_.end();) {
    if (now - it->second.asked < clangd_patience) {
      ++it;
      continue;
    }
    const Forwarded forwarded = std::move(it->second);
    cancel_in_clangd(it->first);
    it = forwarded_.erase(it);
    answer_forwarded(forwarded, nullptr);
  }
}

void LanguageServer::cancel(const Json& params) {
  if (!params.is_object() || !params.contains("id")) return;
  for (auto it = forwarded_.begin(); it != forwarded_.end(); ++it) {
    if (it->second.client_id != params["id"]) continue;
    cancel_in_clangd(it->first);
    send({{"jsonrpc", "2.0"},
          {"id", it->second.client_id},
          {"error", {{"code", request_cancelled}, {"message", "cancelled"}}}});
    forwarded_.erase(it);
    return;
  }
}

Json LanguageServer::from_clangd(OpenDocument& document, const GeneratedDocument& generated, const std::string& method,
                                 const Json& result) {
  const Places places{document, analysis_of(document), encoding_};
  const TranslationPlaces translation{document, generated, places, clangd_encoding_};
  const auto each = [](const Json& list, const auto& map) {
    Json kept = Json::array();
    for (const Json& item : list.is_array() ? list : Json::array({list})) {
      Json mapped = map(item);
      if (!mapped.is_null()) kept.push_back(std::move(mapped));
    }
    return without_repeats(kept);
  };

  if (method == "textDocument/hover") {
    Json hover = result;
    if (hover.contains("range")) {
      Json mapped = translation.range(hover["range"]);
      if (mapped.is_null()) {
        hover.erase("range");
      } else {
        hover["range"] = std::move(mapped);
      }
    }
    return hover;
  }
  if (method == "textDocument/definition" || method == "textDocument/declaration" ||
      method == "textDocument/typeDefinition" || method == "textDocument/references") {
    return each(result, [&](const Json& l) { return translation.location(l); });
  }
  if (method == "textDocument/documentHighlight") {
    return each(result, [&](const Json& highlight) -> Json {
      Json mapped = translation.range(highlight.value("range", Json()));
      if (mapped.is_null()) return nullptr;
      Json kept = highlight;
      kept["range"] = std::move(mapped);
      return kept;
    });
  }
  if (method == "textDocument/completion") {
    Json list = result.is_array() ? Json{{"isIncomplete", false}, {"items", result}} : result;
    if (!list.is_object() || !list.contains("items") || !list["items"].is_array()) return Json::array();
    for (Json& item : list["items"]) {
      if (item.contains("textEdit")) {
        Json& edit = item["textEdit"];
        // An edit that maps nowhere becomes a plain insertion of its text.
        bool mapped = true;
        for (const char* field : {"range", "insert", "replace"}) {
          if (!edit.contains(field)) continue;
          edit[field] = translation.range(edit[field]);
          mapped = mapped && !edit[field].is_null();
        }
        if (!mapped) {
          if (!item.contains("insertText")) item["insertText"] = edit.value("newText", "");
          item.erase("textEdit");
        }
      }
      if (item.contains("additionalTextEdits")) {
        item["additionalTextEdits"] = each(item["additionalTextEdits"], [&](const Json& edit) -> Json {
          Json mapped = translation.range(edit.value("range", Json()));
          if (mapped.is_null()) return nullptr;
          return {{"range", std::move(mapped)}, {"newText", edit.value("newText", "")}};
        });
      }
    }
    return list;
  }
  return result;  // signatureHelp names no place
}

void LanguageServer::clangd_diagnostics(Json& params) {
  for (auto& [rf_uri, document] : documents_) {
    if (document.generated == nullptr || !params.contains("uri") || !names_translation(document, params["uri"])) {
      continue;
    }
    // Diagnostics of an earlier translation are not mapped with this one's
    // map: the later ones are on their way.
    if (params.contains("version") && params["version"] != document.generated_version) return;
    const Places places{document, analysis_of(document), encoding_};
    const TranslationPlaces translation{document, *document.generated, places, clangd_encoding_};
    Json diagnostics = Json::array();
    std::set<std::string> seen;
    // Mapped in place, each moved on: a large translation may have
    // thousands.
    if (!params.contains("diagnostics") || !params["diagnostics"].is_array()) params["diagnostics"] = Json::array();
    for (Json& diagnostic : params["diagnostics"]) {
      if (!diagnostic.is_object()) continue;
      Json range = translation.range(diagnostic.value("range", Json()));
      if (range.is_null()) continue;
      diagnostic["range"] = std::move(range);
      diagnostic["source"] = "clangd";
      if (diagnostic.contains("relatedInformation") && diagnostic["relatedInformation"].is_array()) {
        Json related = Json::array();
        for (Json& information : diagnostic["relatedInformation"]) {
          Json where = translation.location(information.value("location", Json()));
          if (!where.is_null()) related.push_back({{"location", std::move(where)}, {"message", information.value("message", "")}});
        }
        diagnostic["relatedInformation"] = std::move(related);
      }
      // A body expanded at several uses gives its diagnostics once.
      if (seen.insert(diagnostic.dump()).second) diagnostics.push_back(std::move(diagnostic));
    }
    document.clangd_diagnostics.assign(std::make_move_iterator(diagnostics.begin()),
                                       std::make_move_iterator(diagnostics.end()));
    document.diagnostics_due = true;
    return;
  }
}

void LanguageServer::receive_from_clangd(std::string_view body) {
  Json message = Json::parse(body, nullptr, false);
  if (!message.is_object()) return;
  try {
    if (message.contains("method")) {
      // clangd's own requests (progress, registrations) are granted with
      // null; its diagnostics are mapped.
      if (message.contains("id")) {
        send_to_clangd({{"jsonrpc", "2.0"}, {"id", message["id"]}, {"result", nullptr}});
      } else if (message["method"] == "textDocument/publishDiagnostics" && message.contains("params")) {
        clangd_diagnostics(message["params"]);
      }
      return;
    }
    if (!message.contains("id") || !message["id"].is_number_integer()) return;
    const std::int64_t id = message["id"].get<std::int64_t>();
    if (id == 0 && clangd_ == ClangdState::starting) {
      const Json result = message.value("result", Json::object());
      const std::string encoding = result.is_object() ? result.value("offsetEncoding", result.value(
                                                            "/capabilities/positionEncoding"_json_pointer, "utf-16"))
                                                      : "utf-16";
      clangd_encoding_ = encoding == "utf-8" ? PositionEncoding::utf8 : PositionEncoding::utf16;
      clangd_ = ClangdState::ready;
      send_to_clangd({{"jsonrpc", "2.0"}, {"method", "initialized"}, {"params", Json::object()}});
      for (auto& [uri, document] : documents_) update_in_clangd(document);
      return;
    }
    const auto found = forwarded_.find(id);
    if (found == forwarded_.end()) return;
    const Forwarded forwarded = std::move(found->second);
    forwarded_.erase(found);
    // The client gets an answer whatever clangd's looks like: one that
    // cannot be mapped counts as none.
    try {
      answer_forwarded(forwarded, message.value("result", Json()));
    } catch (const Json::exception&) {
      answer_forwarded(forwarded, nullptr);
    }
  } catch (const std::exception&) {
    // An answer of a shape clangd never gives is dropped (or one that memory
    // does not suffice for).
  }
}

}  // namespace rfpp
