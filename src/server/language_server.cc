#include "server/language_server.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>

#include "driver/run_files.h"
#include "expand/translate.h"
#include "server/check_processes.h"
#include "server/clangd_process.h"
#include "server/document_places.h"
#include "server/file_uris.h"
#include "server/message_framing.h"
#include "server/refinement_queries.h"
#include "util/descriptor_writing.h"
#include "util/text.h"

namespace rfpp {

namespace {

using Json = nlohmann::json;

// The protocol's error codes.
constexpr int parse_error = -32700;
constexpr int invalid_request = -32600;
constexpr int method_not_found = -32601;
constexpr int invalid_params = -32602;
constexpr int internal_error = -32603;
constexpr int server_not_initialized = -32002;
constexpr int request_failed = -32803;

// A request that cannot be answered: the error sent back instead.
struct RequestError {
  int code;
  std::string text;
};

// The protocol's kinds of symbols, completions, highlights and diagnostics.
constexpr int function_symbol = 12;
constexpr int function_completion = 3;
constexpr int read_highlight = 2;
constexpr int write_highlight = 3;

// Semantic tokens: one type, refinements' names, and the modifiers of a
// definition's name.
const char* const token_types[] = {"macro"};
const char* const token_modifiers[] = {"declaration", "definition"};

const Json& member(const Json& object, const char* name) {
  if (!object.is_object() || !object.contains(name)) throw RequestError{invalid_params, std::string("no ") + name};
  return object[name];
}
Json& member(Json& object, const char* name) {
  if (!object.is_object() || !object.contains(name)) throw RequestError{invalid_params, std::string("no ") + name};
  return object[name];
}

TextPosition position_in(const Json& params) {
  const Json& position = member(params, "position");
  return {member(position, "line").get<std::int64_t>(), member(position, "character").get<std::int64_t>()};
}


}  // namespace

void LanguageServer::send(const Json& message) {
  // Text from the document may hold bytes that are no UTF-8: they are sent
  // as U+FFFD.
  outgoing_.push_back(message.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void LanguageServer::send_error(const Json& id, int code, const std::string& text) {
  send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", text}}}});
}

std::vector<std::string> LanguageServer::take_outgoing() { return std::exchange(outgoing_, {}); }

void LanguageServer::receive_malformed_frame() { send_error(nullptr, parse_error, "malformed message header"); }

void LanguageServer::receive(std::string_view body) {
  // Memory that runs out for one message costs that message only.
  try {
    receive_message(body);
  } catch (const std::exception& error) {
    send_error(nullptr, internal_error, error.what());
  }
}

void LanguageServer::receive_message(std::string_view body) {
  Json message = Json::parse(body, nullptr, false);
  if (message.is_discarded()) {
    send_error(nullptr, parse_error, "the message is no JSON");
    return;
  }
  if (!message.is_object()) {
    send_error(nullptr, invalid_request, "the message is no JSON object");
    return;
  }
  const bool has_id = message.contains("id") && (message["id"].is_number_integer() || message["id"].is_string());
  if (!message.contains("method") || !message["method"].is_string()) {
    // A response to a request of the server's (it sends none), or no message.
    if (!message.contains("result") && !message.contains("error")) {
      send_error(has_id ? message["id"] : Json(nullptr), invalid_request, "no method");
    }
    return;
  }
  const std::string method = message["method"].get<std::string>();
  const Json id = has_id ? message["id"] : Json(nullptr);
  const bool request = message.contains("id");
  if (request && !has_id) {
    send_error(nullptr, invalid_request, "an id must be a number or a string");
    return;
  }
  Json no_params = Json::object();
  Json& params = message.contains("params") ? message["params"] : no_params;
  try {
    answered_later_ = false;
    Json result = answer(method, id, params, request);
    if (request && !answered_later_) send({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
  } catch (const RequestError& error) {
    if (request) send_error(id, error.code, error.text);
  } catch (const Json::exception& error) {
    if (request) send_error(id, invalid_params, error.what());
  } catch (const std::exception& error) {
    if (request) send_error(id, internal_error, error.what());
  }
}

Json LanguageServer::answer(const std::string& method, const Json& id, Json& params, bool request) {
  if (method == "exit") {
    exit_status_ = shutting_down_ ? 0 : 1;
    return nullptr;
  }
  if (!initialized_) {
    if (method == "initialize") return initialize(params);
    throw RequestError{server_not_initialized, "the server is not initialized"};
  }
  if (shutting_down_) throw RequestError{invalid_request, "the server is shutting down"};
  if (method == "initialize") throw RequestError{invalid_request, "the server is initialized already"};
  if (method == "shutdown") {
    shutting_down_ = true;
    return nullptr;
  }
  if (method == "textDocument/didOpen") {
    open(params);
    return nullptr;
  }
  if (method == "textDocument/didChange") {
    change(params);
    return nullptr;
  }
  if (method == "textDocument/didClose") {
    close(params);
    return nullptr;
  }
  if (method == "textDocument/didSave") {
    save(params);
    return nullptr;
  }
  if (method == "$/cancelRequest") {
    cancel(params);
    return nullptr;
  }
  if (!request) return nullptr;  // other notifications ("initialized", "$/...", saves) need nothing
  static const std::set<std::string, std::less<>> document_requests = {
      "textDocument/definition",    "textDocument/declaration",       "textDocument/references",
      "textDocument/documentHighlight", "textDocument/hover",         "textDocument/completion",
      "textDocument/prepareRename", "textDocument/rename",            "textDocument/documentSymbol",
      "textDocument/foldingRange",  "textDocument/semanticTokens/full", "textDocument/typeDefinition",
      "textDocument/signatureHelp"};
  if (document_requests.count(method) == 0) throw RequestError{method_not_found, "unknown method " + method};
  const bool whole_document = method == "textDocument/documentSymbol" || method == "textDocument/foldingRange" ||
                              method == "textDocument/semanticTokens/full";
  // (A request without its position is malformed, whatever the document.)
  const TextPosition position = whole_document ? TextPosition{} : position_in(params);
  OpenDocument* const document = document_of(params);
  // A document rfpp does not know, or not a .rf one: nothing to say.
  if (document == nullptr || !document->refinements || !analysis_of(*document).scanned()) {
    if (method == "textDocument/rename") throw RequestError{request_failed, "no refinement here"};
    if (method == "textDocument/semanticTokens/full") return {{"data", Json::array()}};
    return method == "textDocument/references" || method == "textDocument/documentHighlight" ||
                   method == "textDocument/documentSymbol" || method == "textDocument/foldingRange"
               ? Json::array()
               : Json(nullptr);
  }
  // rfpp answers for refinements; clangd, when it runs, for the C++ around
  // them (and both for completion).
  const std::size_t scanned =
      whole_document ? 0 : Places{*document, analysis_of(*document), encoding_}.offset(position);
  // The refinement named at that place, if one is.
  const NameAt name = whole_document ? NameAt{} : refinement_named_at(analysis_of(*document), scanned);
  const auto or_clangd = [&](Json own, bool answered) {
    if (!answered) forward(method, id, *document, scanned, params, nullptr);
    return own;
  };
  if (method == "textDocument/definition" || method == "textDocument/declaration") {
    Json own = definition(*document, name);
    return or_clangd(own, !own.is_null());
  }
  if (method == "textDocument/references" || method == "textDocument/documentHighlight") {
    Json own = references(*document, name, params, method == "textDocument/documentHighlight");
    return or_clangd(own, !own.empty());
  }
  if (method == "textDocument/hover") {
    Json own = hover(*document, name);
    return or_clangd(own, !own.is_null());
  }
  if (method == "textDocument/typeDefinition" || method == "textDocument/signatureHelp") {
    return or_clangd(nullptr, false);
  }
  if (method == "textDocument/completion") {
    Json own = completion(*document, scanned);
    forward(method, id, *document, scanned, params, own);
    return own;
  }
  if (method == "textDocument/prepareRename") return prepare_rename(*document, name);
  if (method == "textDocument/rename") return rename(*document, name, params);
  if (method == "textDocument/documentSymbol") return symbols(*document);
  if (method == "textDocument/foldingRange") return folding_ranges(*document);
  return semantic_tokens(*document);
}

Json LanguageServer::initialize(const Json& params) {
  if (!params.is_object()) throw RequestError{invalid_params, "no parameters"};
  const Json encodings = params.value("/capabilities/general/positionEncodings"_json_pointer, Json::array());
  if (encodings.is_array() && std::find(encodings.begin(), encodings.end(), "utf-8") != encodings.end()) {
    encoding_ = PositionEncoding::utf8;
  }
  if (params.contains("initializationOptions") && params["initializationOptions"].is_object()) {
    const Json& options = params["initializationOptions"];
    cxx_functions_ = options.value("cxxFunctions", false);
    check_command_ = split_command(options.value("compileCommand", ""));
    // "clangd": its command (the program and its options), or false for
    // none.
    if (options.contains("clangd")) {
      const Json& clangd = options["clangd"];
      if (clangd.is_string()) clangd_words_ = split_command(clangd.get<std::string>());
      if (clangd == false) clangd_words_.clear();
    }
  }
  client_capabilities_ = params.value("capabilities", Json::object());
  root_uri_ = params.value("rootUri", Json(nullptr));
  initialized_ = true;
  Json legend = {{"tokenTypes", token_types}, {"tokenModifiers", token_modifiers}};
  return {
      {"capabilities",
       {{"positionEncoding", encoding_ == PositionEncoding::utf8 ? "utf-8" : "utf-16"},
        {"textDocumentSync", {{"openClose", true}, {"change", 2}, {"save", {{"includeText", false}}}}},
        {"definitionProvider", true},
        {"declarationProvider", true},
        {"referencesProvider", true},
        {"documentHighlightProvider", true},
        {"documentSymbolProvider", true},
        {"hoverProvider", true},
        {"completionProvider", {{"triggerCharacters", {".", ">", ":"}}}},
        {"signatureHelpProvider", {{"triggerCharacters", {"(", ","}}}},
        {"typeDefinitionProvider", true},
        {"renameProvider", {{"prepareProvider", true}}},
        {"foldingRangeProvider", true},
        {"semanticTokensProvider", {{"legend", legend}, {"full", true}}}}},
      {"serverInfo", {{"name", "rfpp"}}}};
}

OpenDocument* LanguageServer::document_of(const Json& params) {
  const std::string& uri = member(member(params, "textDocument"), "uri").get_ref<const std::string&>();
  const auto found = documents_.find(uri);
  return found == documents_.end() ? nullptr : &found->second;
}

void LanguageServer::open(Json& params) {
  // Everything is read before the document is made: a message that lacks
  // something opens nothing.
  Json& item = member(params, "textDocument");
  const std::string uri = member(item, "uri").get<std::string>();
  std::string& text = member(item, "text").get_ref<std::string&>();
  const std::int64_t version = item.value("version", std::int64_t{0});
  const bool refinements = item.value("languageId", "") == "rf" || std::string_view(uri).ends_with(".rf");
  std::string generated_uri;
  std::string generated_path;
  std::string generated_real_path;
  std::string fallback_directory;
  std::vector<std::string> fallback_command;
  // clangd sees the translation under the name of the file the build
  // generates: the compile_commands.json entry's, else the one a run on
  // <src> writes, <src>.cc beside it, compiled by the client's command when
  // it gave one.
  if (const std::optional<std::string> path = refinements ? path_of_uri(uri) : std::nullopt) {
    const CompileCommand command = compile_command_for(*path, check_command_);
    std::string generated = command.entry_file;
    if (generated.empty()) {
      generated = name_run_files(path->ends_with(".rf") ? path->substr(0, path->size() - 3) : *path).generated;
      if (!check_command_.empty()) {
        fallback_directory = command.directory;
        fallback_command = check_command_;
        fallback_command.insert(fallback_command.end(), {"-I", command.directory, generated});
      }
    }
    generated_uri = uri_of_path(generated);
    generated_path = generated;
    std::error_code error;
    generated_real_path = std::filesystem::weakly_canonical(generated, error).string();
  }
  OpenDocument& document = documents_[uri];
  // Opened again without a close: clangd forgets the earlier translation.
  if (document.generated != nullptr && clangd_ == ClangdState::ready) close_in_clangd(document);
  document = OpenDocument{};
  document.uri = uri;
  // Taken from the message, not copied: a document may be large.
  document.text = std::move(text);
  document.version = version;
  document.refinements = refinements;
  document.lines.emplace(document.text);
  document.diagnostics_due = refinements;
  document.generated_uri = std::move(generated_uri);
  document.generated_path = std::move(generated_path);
  document.generated_real_path = std::move(generated_real_path);
  document.fallback_directory = std::move(fallback_directory);
  document.fallback_command = std::move(fallback_command);
}

void LanguageServer::change(const Json& params) {
  const Json& item = member(params, "textDocument");
  OpenDocument* const document = document_of(params);
  if (document == nullptr) return;  // never opened: nothing to change
  // What is known of the text goes first: a change that fails halfway
  // leaves the changes before it made.
  document->analysis.reset();
  document->diagnostics_due = document->refinements;
  document->generated_stale = true;
  ++document->changes;
  // The compiler's diagnostics are of the saved text: they go until the
  // next save rather than stand at places the change moved.
  document->compiler_diagnostics.clear();
  for (const Json& change : member(params, "contentChanges")) {
    std::string text = member(change, "text").get<std::string>();
    if (!change.contains("range")) {
      document->text = std::move(text);
    } else {
      const Json& range = change["range"];
      const auto offset = [&](const char* end) {
        const Json& position = member(range, end);
        return offset_of_position(document->text, *document->lines,
                                  {member(position, "line").get<std::int64_t>(),
                                   member(position, "character").get<std::int64_t>()},
                                  encoding_);
      };
      const std::size_t begin = offset("start");
      const std::size_t end = std::max(begin, offset("end"));
      document->text.replace(begin, end - begin, text);
    }
    document->lines.emplace(document->text);
  }
  document->version = item.value("version", document->version);
}

void LanguageServer::close(const Json& params) {
  OpenDocument* const document = document_of(params);
  if (document == nullptr) return;
  if (document->refinements) {
    send({{"jsonrpc", "2.0"},
          {"method", "textDocument/publishDiagnostics"},
          {"params", {{"uri", document->uri}, {"diagnostics", Json::array()}}}});
  }
  if (document->generated != nullptr && clangd_ == ClangdState::ready) close_in_clangd(*document);
  documents_.erase(document->uri);
}

void LanguageServer::save(const Json& params) {
  OpenDocument* const document = document_of(params);
  if (document == nullptr || !document->refinements) return;
  const std::optional<std::string> path = path_of_uri(document->uri);
  if (!path) return;
  TranslateOptions options;
  options.bodies = cxx_functions_ ? FunctionBodies::cxx : FunctionBodies::dialect;
  options.line_directives = true;
  options.directive_file = *path;
  options.output_limit = std::size_t{64} << 20;
  Translation translation = translate(document->text, options);
  // rfpp's own errors are shown already; a translation cut short is not
  // checked either.
  if (translation.status.failed || translation.cut_off) return;
  document->check = ++checks_made_;
  document->changes_at_check = document->changes;
  CompileCommand command = compile_command_for(*path, check_command_);
  document->check_unit = command.unit;
  checks_.push_back({document->uri, document->check, std::move(command), std::move(translation.text)});
}

std::vector<CheckRequest> LanguageServer::take_checks() { return std::exchange(checks_, {}); }

void LanguageServer::receive_check_output(const std::string& uri, std::uint64_t check, std::string_view output,
                                          bool failed) {
  const auto found = documents_.find(uri);
  // Closed, saved again, or changed since: its places are not this text's.
  if (found == documents_.end() || found->second.check != check ||
      found->second.changes != found->second.changes_at_check) {
    return;
  }
  OpenDocument& document = found->second;
  const DocumentAnalysis& analysis = analysis_of(document);
  const Places places{document, analysis, encoding_};
  document.compiler_diagnostics.clear();
  const std::optional<std::string> path = path_of_uri(uri);
  for (const Problem& problem :
       compiler_problems(output, failed, *path, analysis.scanned_text(), document.check_unit)) {
    document.compiler_diagnostics.push_back({{"range", places.range({problem.begin, problem.end})},
                                             {"severity", static_cast<int>(problem.severity)},
                                             {"source", "compiler"},
                                             {"message", problem.message}});
  }
  document.diagnostics_due = true;
}

const DocumentAnalysis& LanguageServer::analysis_of(OpenDocument& document) {
  if (document.analysis == nullptr) {
    document.analysis = std::make_unique<DocumentAnalysis>(
        document.text, cxx_functions_ ? FunctionBodies::cxx : FunctionBodies::dialect);
  }
  return *document.analysis;
}

bool LanguageServer::diagnostics_due() const {
  return std::any_of(documents_.begin(), documents_.end(),
                     [](const auto& entry) { return entry.second.diagnostics_due; });
}

void LanguageServer::publish_diagnostics() {
  for (auto& [uri, document] : documents_) {
    if (!document.diagnostics_due) continue;
    // What cannot be analysed (memory that runs out) costs its own
    // diagnostics only.
    try {
      publish(document);
    } catch (const std::exception& error) {
      document.diagnostics_due = false;
      std::fprintf(stderr, "rfpp: no diagnostics for %s: %s\n", uri.c_str(), error.what());
    }
  }
}

void LanguageServer::publish(OpenDocument& document) {
  document.diagnostics_due = false;
  const DocumentAnalysis& analysis = analysis_of(document);
  const Places places{document, analysis, encoding_};
  Json diagnostics = Json::array();
  for (const Problem& problem : analysis.problems()) {
    Json diagnostic = {{"range", places.range({problem.begin, problem.end})},
                       {"severity", static_cast<int>(problem.severity)},
                       {"source", "rfpp"},
                       {"message", problem.message}};
    if (problem.note_begin) {
      diagnostic["relatedInformation"] = Json::array(
          {{{"location", places.location({*problem.note_begin, problem.note_end})}, {"message", problem.note}}});
    }
    diagnostics.push_back(std::move(diagnostic));
  }
  for (const Json& diagnostic : document.compiler_diagnostics) diagnostics.push_back(diagnostic);
  for (const Json& diagnostic : document.clangd_diagnostics) diagnostics.push_back(diagnostic);
  send({{"jsonrpc", "2.0"},
        {"method", "textDocument/publishDiagnostics"},
        {"params", {{"uri", document.uri}, {"version", document.version}, {"diagnostics", std::move(diagnostics)}}}});
}

Json LanguageServer::definition(OpenDocument& document, const NameAt& name) {
  const Places places{document, analysis_of(document), encoding_};
  if (name.refinement < 0) return nullptr;
  return places.location(header_name(places.analysis.model(), name.refinement));
}

Json LanguageServer::references(OpenDocument& document, const NameAt& name, const Json& params, bool highlights) {
  const Places places{document, analysis_of(document), encoding_};
  Json found = Json::array();
  if (name.refinement < 0) return found;
  const bool declaration = highlights || params.value("/context/includeDeclaration"_json_pointer, false);
  const TextSpan header = header_name(places.analysis.model(), name.refinement);
  if (declaration) {
    found.push_back(highlights ? Json{{"range", places.range(header)}, {"kind", write_highlight}}
                               : places.location(header));
  }
  for (const TextSpan use : uses_of(places.analysis, name.refinement)) {
    found.push_back(highlights ? Json{{"range", places.range(use)}, {"kind", read_highlight}} : places.location(use));
  }
  return found;
}

Json LanguageServer::hover(OpenDocument& document, const NameAt& name) {
  const Places places{document, analysis_of(document), encoding_};
  if (name.refinement < 0) return nullptr;
  const SourceModel& model = places.analysis.model();
  const Refinement& refinement = model.refinements[static_cast<std::size_t>(name.refinement)];
  std::string body(slice(model.text, refinement.body_begin, std::max(refinement.body_begin, refinement.body_end)));
  while (!body.empty() && body.back() == '\n') body.pop_back();
  return {{"contents", {{"kind", "markdown"}, {"value", "```cpp\n" + body + "\n```"}}},
          {"range", places.range(name.span)}};
}

Json LanguageServer::completion(OpenDocument& document, std::size_t scanned) {
  const Places places{document, analysis_of(document), encoding_};
  const SourceModel& model = places.analysis.model();
  Json items = Json::array();
  for (const Index r : visible_refinements(places.analysis, scanned)) {
    const Refinement& refinement = model.refinements[static_cast<std::size_t>(r)];
    if (refinement.name_size == 0) continue;  // a header without a name, being typed
    std::string_view body = slice(model.text, refinement.body_begin, std::max(refinement.body_begin, refinement.body_end));
    body = body.substr(0, body.find('\n'));
    while (!body.empty() && (body.front() == ' ' || body.front() == '\t')) body.remove_prefix(1);
    items.push_back({{"label", model.name_of(refinement)}, {"kind", function_completion}, {"detail", body}});
  }
  return items;
}

Json LanguageServer::prepare_rename(OpenDocument& document, const NameAt& name) {
  const Places places{document, analysis_of(document), encoding_};
  if (name.refinement < 0) return nullptr;
  return {{"range", places.range(name.span)},
          {"placeholder", places.analysis.model().name_of(
                              places.analysis.model().refinements[static_cast<std::size_t>(name.refinement)])}};
}

Json LanguageServer::rename(OpenDocument& document, const NameAt& name, const Json& params) {
  const Places places{document, analysis_of(document), encoding_};
  if (name.refinement < 0) throw RequestError{request_failed, "no refinement here"};
  const std::string new_name = member(params, "newName").get<std::string>();
  const std::string refusal = rename_refusal(places.analysis, name.refinement, new_name);
  if (!refusal.empty()) throw RequestError{request_failed, refusal};
  Json edits = Json::array();
  edits.push_back({{"range", places.range(header_name(places.analysis.model(), name.refinement))}, {"newText", new_name}});
  for (const TextSpan use : uses_of(places.analysis, name.refinement)) {
    edits.push_back({{"range", places.range(use)}, {"newText", new_name}});
  }
  return {{"changes", {{document.uri, std::move(edits)}}}};
}

Json LanguageServer::symbols(OpenDocument& document) {
  const Places places{document, analysis_of(document), encoding_};
  const SourceModel& model = places.analysis.model();
  Json symbols = Json::array();
  for (const FunctionBody& body : function_bodies(places.analysis)) {
    Json children = Json::array();
    for (const Index r : body.refinements) {
      const Refinement& refinement = model.refinements[static_cast<std::size_t>(r)];
      const TextSpan name = header_name(model, r);
      children.push_back({{"name", name.end > name.begin ? std::string(model.name_of(refinement)) : "(no name)"},
                          {"kind", function_symbol},
                          {"range", places.range({refinement.header_begin, refinement.definition_end})},
                          {"selectionRange", places.range(name)}});
    }
    symbols.push_back({{"name", body.name},
                       {"kind", function_symbol},
                       {"range", places.range(body.range)},
                       {"selectionRange", places.range(body.selection)},
                       {"children", std::move(children)}});
  }
  return symbols;
}

Json LanguageServer::folding_ranges(OpenDocument& document) {
  const Places places{document, analysis_of(document), encoding_};
  const SourceModel& model = places.analysis.model();
  Json ranges = Json::array();
  const auto fold = [&](std::size_t begin, std::size_t end) {
    const std::int64_t first = places.position(begin).line;
    const std::int64_t last = places.position(end).line;
    if (last > first) ranges.push_back({{"startLine", first}, {"endLine", last}});
  };
  for (const FunctionBody& body : function_bodies(places.analysis)) fold(body.range.begin, body.range.end);
  for (const Refinement& refinement : model.refinements) fold(refinement.header_begin, refinement.definition_end);
  return ranges;
}

Json LanguageServer::semantic_tokens(OpenDocument& document) {
  const Places places{document, analysis_of(document), encoding_};
  const SourceModel& model = places.analysis.model();
  struct Token {
    TextSpan span;
    bool definition;
  };
  std::vector<Token> tokens;
  for (const FunctionBody& body : function_bodies(places.analysis)) {
    const Refinement& first = model.refinements[static_cast<std::size_t>(body.refinements.front())];
    for (const Index r : body.refinements) {
      const TextSpan name = header_name(model, r);
      if (name.end > name.begin) tokens.push_back({name, true});
    }
    for_each_use(places.analysis, first.function_begin, std::size_t{first.function_end} + 1,
                 [&](TextSpan span, Index) { tokens.push_back({span, false}); });
  }
  std::sort(tokens.begin(), tokens.end(), [](const Token& a, const Token& b) { return a.span.begin < b.span.begin; });
  Json data = Json::array();
  TextPosition previous;
  for (const Token& token : tokens) {
    const TextPosition at = places.position(token.span.begin);
    data.push_back(at.line - previous.line);
    data.push_back(at.line == previous.line ? at.character - previous.character : at.character);
    data.push_back(length_in(slice(model.text, token.span.begin, token.span.end), encoding_));
    data.push_back(0);
    data.push_back(token.definition ? 3 : 0);
    previous = at;
  }
  return {{"data", std::move(data)}};
}

namespace {

// Diagnostics wait until the client has been quiet this long after a change,
// so that a burst of changes is analysed once, or until the oldest change
// waited the longest.
constexpr std::chrono::milliseconds quiet_time{8};
constexpr std::chrono::milliseconds longest_wait{100};
// A changed text goes to clangd (whose translation of a large text costs
// more than rfpp's own answers may wait) once the client has been quiet
// this long.
constexpr std::chrono::milliseconds clangd_quiet_time{300};

}  // namespace

int serve_language(int input, int output) {
  // A client that goes away ends the server through a failed write, not a
  // signal.
  ::signal(SIGPIPE, SIG_IGN);
  LanguageServer server;
  CheckProcesses checks;
  ClangdProcess clangd;
  // clangd is started again when it ends, but not after three ends within a
  // minute.
  std::vector<std::chrono::steady_clock::time_point> clangd_ends;
  bool clangd_given_up = false;
  FrameParser frames;
  std::string_view body;
  std::vector<char> bytes(std::size_t{1} << 16);
  // When the diagnostics now due first became due (while due_noted).
  std::chrono::steady_clock::time_point due_since{};
  bool due_noted = false;
  const auto flush = [&] {
    for (CheckRequest& check : server.take_checks()) checks.start(check);
    // (A check that could not start has finished already.)
    for (const CheckProcesses::Finished& finished : checks.collect()) {
      server.receive_check_output(finished.uri, finished.check, finished.output, finished.failed);
    }
    if (!clangd.running() && !clangd_given_up) {
      const std::vector<std::string> command = server.clangd_command();
      if (!command.empty()) {
        if (clangd.start(command)) {
          server.clangd_started();
        } else {
          clangd_given_up = true;  // none on this machine: rfpp answers alone
        }
      }
    }
    for (const std::string& message : server.take_clangd_outgoing()) clangd.send(message);
    for (const std::string& message : server.take_outgoing()) {
      if (!write_all(output, frame_message(message))) return false;
    }
    return true;
  };
  std::vector<pollfd> waiting;
  std::vector<std::string> from_clangd;
  // When the client last sent something: clangd gets changed texts once it
  // has been quiet a while (or when a request needs it sooner).
  auto last_input = std::chrono::steady_clock::now();
  for (;;) {
    for (FrameParser::Next next = frames.next(body); next != FrameParser::Next::more; next = frames.next(body)) {
      if (next == FrameParser::Next::message) {
        server.receive(body);
      } else {
        server.receive_malformed_frame();
      }
      if (!flush()) return 1;
      if (server.exited()) return server.exit_status();
    }
    const auto now = std::chrono::steady_clock::now();
    // Checks are looked at every second at least, for their deadlines.
    std::chrono::milliseconds timeout{-1};
    waiting.assign(1, pollfd{input, POLLIN, 0});
    checks.add_descriptors(waiting);
    if (waiting.size() > 1) timeout = std::chrono::milliseconds{1000};
    clangd.add_descriptors(waiting);
    if (server.waiting_for_clangd()) {
      server.answer_late_requests(now);
      if (!flush()) return 1;
      timeout = timeout.count() < 0 ? std::chrono::milliseconds{1000} : std::min(timeout, std::chrono::milliseconds{1000});
    }
    const auto since_input = std::chrono::duration_cast<std::chrono::milliseconds>(now - last_input);
    if (server.clangd_update_due()) {
      if (since_input >= clangd_quiet_time) {
        server.update_clangd();
        if (!flush()) return 1;
        continue;
      }
      timeout = timeout.count() < 0 ? clangd_quiet_time - since_input
                                    : std::min(timeout, clangd_quiet_time - since_input);
    }
    if (server.diagnostics_due()) {
      if (!due_noted) due_since = now;
      due_noted = true;
      const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - due_since);
      timeout = std::max(std::chrono::milliseconds{0}, std::min(quiet_time, longest_wait - waited));
    }
    const int ready =
        timeout.count() == 0 ? 0 : ::poll(waiting.data(), waiting.size(), static_cast<int>(timeout.count()));
    if (ready < 0 && errno != EINTR) return 1;
    if (ready < 0) continue;
    if (waiting.size() > 1) {
      for (const CheckProcesses::Finished& finished : checks.collect()) {
        server.receive_check_output(finished.uri, finished.check, finished.output, finished.failed);
      }
    }
    if (clangd.running()) {
      from_clangd.clear();
      const bool still_running = clangd.exchange(from_clangd);
      for (const std::string& message : from_clangd) server.receive_from_clangd(message);
      if (!still_running) {
        clangd.stop();
        server.clangd_stopped();
        clangd_ends.push_back(now);
        if (clangd_ends.size() >= 3 && now - clangd_ends[clangd_ends.size() - 3] < std::chrono::minutes{1}) {
          clangd_given_up = true;
          std::fputs("rfpp: clangd ended three times within a minute; going on without it\n", stderr);
        }
      }
      if (!flush()) return 1;
    }
    if ((waiting[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
      if (server.diagnostics_due() && (ready == 0 || timeout.count() == 0)) {
        server.publish_diagnostics();
        due_noted = false;
        }
      if (!flush()) return 1;
      continue;
    }
    const ssize_t got = ::read(input, bytes.data(), bytes.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return 1;  // the client went away without "exit"
    last_input = std::chrono::steady_clock::now();
    frames.feed(std::string_view(bytes.data(), static_cast<std::size_t>(got)));
  }
}

}  // namespace rfpp
