/*
 * Turns the bodies of client messages into work on the open documents and gathers the replies in
 * an outbox. A message goes from receive() through receive_message(), which parses it and turns
 * exceptions into error replies, to dispatch(), which runs a notification's handler or looks the
 * request up in a table and calls answer(). Requests are refused until "initialize" has succeeded,
 * and after "shutdown" nothing but "exit" is accepted. Handlers don't publish diagnostics
 * themselves: they set a document's diagnostics_due flag, and tick() publishes once the client
 * pauses. The clangd bridge works on the same documents, so they have to be told of opens, changes
 * and closes together.
 */
#include "server/language_server.h"

#include <algorithm>
#include <cstdio>

#include "server/clangd_results.h"
#include "server/refinement_answers.h"
#include "server/refinement_queries.h"

namespace rfpp {

namespace {

using Json = nlohmann::json;
using protocol::member;
using protocol::RequestError;

// The protocol's severity of a diagnostic that informs.
constexpr int information = 3;

// Whether clangd is asked too: never, only where rfpp has no answer of its
// own (null or an empty list), or always, its answer joined to rfpp's.
enum class Forwarding { never, when_unanswered, merge };

Json null_answer() { return nullptr; }
Json empty_list() { return Json::array(); }
Json no_tokens() { return {{"data", Json::array()}}; }
// Stands in the table where a kind has no empty answer to give. It throws while the argument of
// the reply is still being computed, so the reply is unused and receive_message() can send the
// error through it.
Json no_refinement() { throw RequestError{protocol::request_failed, "no refinement here"}; }
Json offered() { return true; }

}  // namespace

// One kind of request about a document: the capability that offers it,
// whether it asks about a position, rfpp's own answer, whether and how
// clangd is asked, and the answer about a document that is no scanned .rf
// one.
struct LanguageServer::RequestKind {
  std::string_view method;
  const char* capability;  // null: offered by another kind's capability
  // May be null only together with a null capability, since initialize() calls it whenever the
  // capability is named.
  Json (*capability_value)();
  bool needs_position;
  Json (*own)(const Query&);  // null: only clangd answers
  Forwarding forwarding;
  // May be null where forwarding is `never`: answer() returns there before it would hand the
  // mapper to clangd's bridge.
  ClangdMapper map;
  Json (*empty)();
};

namespace {

using Kind = LanguageServer::RequestKind;
using enum Forwarding;

// Read in two places: initialize() announces the capabilities from it, and dispatch() finds the
// kind that serves a method. A new row is therefore both offered and served. Rows whose own answer
// is null, such as typeDefinition, count as unanswered and go on to clangd.
const Kind request_kinds[] = {
    {"textDocument/definition", "definitionProvider", offered, true, definition, when_unanswered, map_locations,
     null_answer},
    {"textDocument/declaration", "declarationProvider", offered, true, definition, when_unanswered, map_locations,
     null_answer},
    {"textDocument/typeDefinition", "typeDefinitionProvider", offered, true, nullptr, when_unanswered, map_locations,
     null_answer},
    {"textDocument/references", "referencesProvider", offered, true, references, when_unanswered, map_locations,
     empty_list},
    {"textDocument/documentHighlight", "documentHighlightProvider", offered, true, highlights, when_unanswered,
     map_highlights, empty_list},
    {"textDocument/hover", "hoverProvider", offered, true, hover, when_unanswered, map_hover, null_answer},
    {"textDocument/completion", "completionProvider",
     [] {
       // Trigger characters are single characters, so "->" and "::" are covered by their last one.
       return Json{{"triggerCharacters", {".", ">", ":"}}};
     },
     true, completion, merge, map_completion, null_answer},
    {"textDocument/signatureHelp", "signatureHelpProvider",
     [] {
       return Json{{"triggerCharacters", {"(", ","}}};
     },
     true, nullptr, when_unanswered, map_nothing, null_answer},
    {"textDocument/prepareRename", nullptr, nullptr, true, prepare_rename, never, nullptr, null_answer},
    {"textDocument/rename", "renameProvider",
     [] {
       // Announces textDocument/prepareRename as well, which is why that row names no capability.
       return Json{{"prepareProvider", true}};
     },
     true, rename, never, nullptr, no_refinement},
    {"textDocument/documentSymbol", "documentSymbolProvider", offered, false, document_symbols, never, nullptr,
     empty_list},
    {"textDocument/foldingRange", "foldingRangeProvider", offered, false, folding_ranges, never, nullptr, empty_list},
    {"textDocument/semanticTokens/full", "semanticTokensProvider",
     [] {
       return Json{{"legend", semantic_tokens_legend()}, {"full", true}};
     },
     false, semantic_tokens, never, nullptr, no_tokens},
    {"textDocument/documentLink", "documentLinkProvider",
     [] {
       return Json{{"resolveProvider", false}};
     },
     false, document_links, never, nullptr, empty_list},
};

// Returns a pointer into the static table, or null for a method it lacks, which dispatch() answers
// with method_not_found.
const Kind* request_kind(std::string_view method) {
  for (const Kind& kind : request_kinds) {
    if (kind.method == method) return &kind;
  }
  return nullptr;
}

}  // namespace

// No body was read, so no id is known; the protocol has such errors carry a null id.
void LanguageServer::receive_malformed_frame() {
  outbox_.send(protocol::error_response(nullptr, protocol::parse_error, "malformed message header"));
}

void LanguageServer::receive(std::string_view body, Clock::time_point now) {
  // Set before the body is looked at, so even an unreadable message restarts the quiet time that
  // tick() measures.
  last_input_ = now;
  // Memory that runs out for one message costs that message only.
  try {
    receive_message(body, now);
  } catch (const std::exception& error) {
    // Reached by what fails outside dispatch(), such as parsing; errors of a request itself are
    // caught further in, where its id is known.
    outbox_.send(protocol::error_response(nullptr, protocol::internal_error, error.what()));
  }
  // An earlier time is kept, so due_since_ marks the oldest unpublished change and continued
  // typing can't push longest_wait back.
  if (!due_since_ && diagnostics_due()) due_since_ = now;
}

void LanguageServer::receive_message(std::string_view body, Clock::time_point now) {
  // With exceptions turned off, bad JSON comes back as a discarded value instead of being thrown.
  Json message = Json::parse(body, nullptr, false);
  if (message.is_discarded()) {
    outbox_.send(protocol::error_response(nullptr, protocol::parse_error, "the message is no JSON"));
    return;
  }
  if (!message.is_object()) {
    outbox_.send(protocol::error_response(nullptr, protocol::invalid_request, "the message is no JSON object"));
    return;
  }
  // An id that is null, a fraction or an object leaves this false. The message is then not taken
  // for a notification: the check further down refuses it because "id" is present all the same.
  const bool has_id = message.contains("id") && (message["id"].is_number_integer() || message["id"].is_string());
  if (!message.contains("method") || !message["method"].is_string()) {
    // A response to a request of the server's (it sends none), or no message.
    if (!message.contains("result") && !message.contains("error")) {
      outbox_.send(
          protocol::error_response(has_id ? message["id"] : Json(nullptr), protocol::invalid_request, "no method"));
    }
    return;
  }
  const std::string method = message["method"].get<std::string>();
  if (message.contains("id") && !has_id) {
    outbox_.send(protocol::error_response(nullptr, protocol::invalid_request, "an id must be a number or a string"));
    return;
  }
  Json no_params = Json::object();
  // A reference into the message, not a copy, and not const: open() moves the document's text out
  // of it. `no_params` has to outlive the dispatch for the same reason.
  Json& params = message.contains("params") ? message["params"] : no_params;
  std::optional<protocol::Reply> reply;
  // Without an id there is no reply object, and errors of a notification are dropped below, as the
  // protocol allows no answer to one.
  if (has_id) reply.emplace(message["id"], outbox_);
  try {
    dispatch(method, params, reply ? &*reply : nullptr, now);
  } catch (const RequestError& error) {
    if (reply) reply->error(error.code, error.text);
  } catch (const Json::exception& error) {
    // Missing or wrongly typed fields end here, for instance a "uri" that is a number.
    // Json::exception derives from std::exception, so this handler must stand before the next one
    // or such errors would be reported as internal.
    if (reply) reply->error(protocol::invalid_params, error.what());
  } catch (const std::exception& error) {
    if (reply) reply->error(protocol::internal_error, error.what());
  }
}

// The order of the checks is the server's life cycle: "exit" works in any state, then "initialize"
// must come first, then "shutdown" closes the door to the rest. `reply` is null for a
// notification.
void LanguageServer::dispatch(const std::string& method, Json& params, protocol::Reply* reply, Clock::time_point now) {
  if (method == "exit") {
    exit_status_ = shutting_down_ ? 0 : 1;
    if (reply) (*reply)(nullptr);
    return;
  }
  if (!initialized_) {
    if (method != "initialize") throw RequestError{protocol::server_not_initialized, "the server is not initialized"};
    // When this throws, initialized_ is still false and the client may send "initialize" again.
    Json result = initialize(params);
    if (reply) (*reply)(std::move(result));
    return;
  }
  if (shutting_down_) throw RequestError{protocol::invalid_request, "the server is shutting down"};
  if (method == "initialize") throw RequestError{protocol::invalid_request, "the server is initialized already"};
  // Notifications (also when sent as requests: then answered with null).
  static constexpr std::pair<std::string_view, void (LanguageServer::*)(Json&)> notifications[] = {
      {"shutdown", nullptr},
      {"textDocument/didOpen", &LanguageServer::open},
      {"textDocument/didChange", &LanguageServer::change},
      {"textDocument/didClose", &LanguageServer::close},
      {"textDocument/didSave", &LanguageServer::save},
      {"$/cancelRequest", &LanguageServer::cancel},
  };
  for (const auto& [name, handle] : notifications) {
    if (name != method) continue;
    // The null handler marks "shutdown", which has no parameters to read and just sets the flag.
    if (handle == nullptr) {
      shutting_down_ = true;
    } else {
      (this->*handle)(params);
    }
    if (reply) (*reply)(nullptr);
    return;
  }
  if (reply == nullptr) return;  // other notifications ("initialized", "$/...") need nothing
  const RequestKind* const kind = request_kind(method);
  if (kind == nullptr) throw RequestError{protocol::method_not_found, "unknown method " + method};
  answer(*kind, params, *reply, now);
}

Json LanguageServer::initialize(const Json& params) {
  if (!params.is_object()) throw RequestError{protocol::invalid_params, "no parameters"};
  const Json encodings = params.value("/capabilities/general/positionEncodings"_json_pointer, Json::array());
  // The client's order of preference is not considered: ["utf-16", "utf-8"] gives utf-8 too. The
  // choice is announced in the result below and decides how positions are counted from then on.
  if (encodings.is_array() && std::find(encodings.begin(), encodings.end(), "utf-8") != encodings.end()) {
    documents_.encoding = PositionEncoding::utf8;
  }
  if (params.contains("initializationOptions") && params["initializationOptions"].is_object()) {
    const Json& options = params["initializationOptions"];
    // value() gives the default for a missing option but throws for one of another type, so
    // "cxxFunctions": "yes" makes the whole request fail with invalid_params.
    documents_.bodies = options.value("cxxFunctions", false) ? FunctionBodies::cxx : FunctionBodies::dialect;
    check_command_ = split_command(options.value("compileCommand", ""));
    // "clangd": its command (the program and its options), or false for
    // none.
    if (options.contains("clangd")) {
      const Json& clangd = options["clangd"];
      // Other values, such as true, match neither test and leave the default command in place.
      if (clangd.is_string()) clangd_words_ = split_command(clangd.get<std::string>());
      if (clangd == false) clangd_words_.clear();
    }
  }
  // Done before initialized_ is set: clangd_command() returns nothing until then, so the bridge
  // knows the client's capabilities before clangd can be started.
  clangd_.configure(params.value("capabilities", Json::object()), params.value("rootUri", Json(nullptr)));
  initialized_ = true;
  // The 2 is the protocol's incremental sync: change() receives edits to apply in turn, not
  // necessarily whole texts.
  Json capabilities = {{"positionEncoding", documents_.encoding == PositionEncoding::utf8 ? "utf-8" : "utf-16"},
                       {"textDocumentSync", {{"openClose", true}, {"change", 2}, {"save", {{"includeText", false}}}}}};
  for (const RequestKind& kind : request_kinds) {
    if (kind.capability != nullptr) capabilities[kind.capability] = kind.capability_value();
  }
  return {{"capabilities", std::move(capabilities)}, {"serverInfo", {{"name", "rfpp"}}}};
}

void LanguageServer::answer(const RequestKind& kind, const Json& params, protocol::Reply& reply,
                            Clock::time_point now) {
  // (A request without its position is malformed, whatever the document.)
  const TextPosition position = kind.needs_position ? protocol::position_in(params) : TextPosition{};
  const std::string& uri = member(member(params, "textDocument"), "uri").get_ref<const std::string&>();
  OpenDocument* const document = documents_.find(uri);
  // A document rfpp does not know, or not a .rf one: nothing to say.
  if (document == nullptr || !document->refinements || !documents_.analysis(*document).scanned()) {
    // For rename, empty() throws instead of returning, and the client gets an error.
    reply(kind.empty());
    return;
  }
  // rfpp answers for refinements; clangd, when it runs, for the C++ around
  // them (and both for completion).
  const Places places = documents_.places(*document);
  // The client's line and column become an offset in the scanned text, which the queries work
  // with. Kinds without a position get 0 and an empty name, and must not use them.
  const std::size_t scanned = kind.needs_position ? places.offset(position) : 0;
  const NameAt name = kind.needs_position ? refinement_named_at(places.analysis, scanned) : NameAt{};
  Json own = kind.own != nullptr ? kind.own(Query{*document, places, scanned, name, params}) : Json(nullptr);
  // Null and an empty list both count as no answer. A definition found for a refinement is sent at
  // once; null for an ordinary C++ variable goes on to clangd.
  const bool answered = !own.is_null() && !(own.is_array() && own.empty());
  if (kind.forwarding == Forwarding::never || (kind.forwarding == Forwarding::when_unanswered && answered)) {
    reply(std::move(own));
    return;
  }
  // The reply object moves into the bridge, so the client may be answered after this call has
  // returned. rfpp's own answer goes along, to be joined to clangd's when merging.
  clangd_.ask(
      {std::string(kind.method), params, uri, scanned, std::move(own), kind.map, kind.forwarding == Forwarding::merge},
      std::move(reply), now);
}

void LanguageServer::open(Json& params) {
  // Everything is read before the document is made: a message that lacks
  // something opens nothing.
  Json& item = member(params, "textDocument");
  const std::string uri = member(item, "uri").get<std::string>();
  std::string& text = member(item, "text").get_ref<std::string&>();
  const std::int64_t version = item.contains("version") ? protocol::integer_member(item, "version") : 0;
  // Either sign is enough: a document the client calls "rf" counts whatever its name. One without
  // a path is still analysed here, but is neither given to clangd nor checked on save.
  const bool refinements = item.value("languageId", "") == "rf" || std::string_view(uri).ends_with(".rf");
  // Also called when nothing was open under this URI; a second didOpen for one thus ends the
  // earlier document at the bridge before the new one replaces it.
  clangd_.closed(uri);
  // Taken from the message, not copied: a document may be large.
  OpenDocument& document = documents_.open(uri, std::move(text), version, refinements);
  if (refinements && document.path)
    clangd_.opened(document, clangd_file_for(workspace_, *document.path, check_command_));
}

void LanguageServer::change(Json& params) {
  const Json& item = member(params, "textDocument");
  OpenDocument* const document = documents_.find(member(item, "uri").get_ref<const std::string&>());
  if (document == nullptr) return;  // never opened: nothing to change
  const std::int64_t version = item.contains("version") ? protocol::integer_member(item, "version") : document->version;
  clangd_.changed(document->uri);
  // The compiler's diagnostics are of the saved text: they go until the
  // next save rather than stand at places the change moved.
  document->compiler_diagnostics.clear();
  // Set before the edits are applied. If a malformed edit throws, the ones before it stay in the
  // text and still get new diagnostics, while the version keeps its old value.
  document->diagnostics_due = document->refinements;
  // Order matters: the protocol gives each edit's range in the text that the edits before it left.
  for (const Json& change : member(params, "contentChanges")) documents_.change(*document, change);
  document->version = version;
}

void LanguageServer::close(Json& params) {
  const std::string uri = member(member(params, "textDocument"), "uri").get<std::string>();
  OpenDocument* const document = documents_.find(uri);
  if (document == nullptr) return;
  if (document->refinements) {
    // An empty list makes the client remove what it shows for this document. It has to be sent
    // here, because publish_diagnostics() no longer sees the document once it is closed.
    outbox_.send(
        protocol::notification("textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", Json::array()}}));
  }
  // The bridge refers to documents_, so it is told while the document is still there.
  clangd_.closed(uri);
  documents_.close(uri);
}

void LanguageServer::save(Json& params) {
  OpenDocument* const document =
      documents_.find(member(member(params, "textDocument"), "uri").get_ref<const std::string&>());
  if (document == nullptr || !document->refinements || !document->path) return;
  // rfpp's own errors are shown already; a translation cut short is not
  // checked either.
  const std::shared_ptr<const GeneratedDocument> translation = documents_.translation(*document);
  if (translation == nullptr) return;
  // Numbers are shared by all documents and not reused. After saves numbered 4 and 5 of one
  // document, the result of 4 no longer matches and receive_check_output() drops it.
  document->check = ++checks_made_;
  CompileCommand command = compile_command_for(workspace_, *document->path, check_command_);
  // Copies the unit and the refusal out of the command, so it must be built before the command is
  // moved into the request.
  CheckTicket ticket{document->uri, document->check, document->changes, command.unit, command.refused};
  // The request takes its own copy of the translated text, so later edits don't reach a check that
  // is waiting or running.
  checks_.push_back({std::move(ticket), std::move(command), std::string(translation->text())});
}

void LanguageServer::cancel(Json& params) {
  // Concerns just the requests waiting at clangd: rfpp's own answers are sent before the next
  // message is read. Parameters without an id are ignored.
  if (params.is_object() && params.contains("id")) clangd_.cancel(params["id"]);
}

void LanguageServer::receive_check_output(const CheckResult& result) {
  OpenDocument* const document = documents_.find(result.ticket.uri);
  // Closed, saved again, or changed since: its places are not this text's.
  if (document == nullptr || document->check != result.ticket.check || document->changes != result.ticket.changes ||
      !document->path) {
    return;
  }
  const Places places = documents_.places(*document);
  // A new result replaces the earlier one; without this, each save would add its diagnostics to
  // the last ones.
  document->compiler_diagnostics.clear();
  if (!result.ticket.note.empty()) {
    // The note concerns the check as a whole, not a place in the text, so it is shown at the very
    // beginning.
    document->compiler_diagnostics.push_back({{"range", places.range({0, 0})},
                                              {"severity", information},
                                              {"source", "rfpp"},
                                              {"message", result.ticket.note}});
  }
  for (const Problem& problem : compiler_problems(result.output, result.failed, *document->path,
                                                  places.analysis.scanned_text(), result.ticket.unit)) {
    document->compiler_diagnostics.push_back({{"range", places.range({problem.begin, problem.end})},
                                              {"severity", static_cast<int>(problem.severity)},
                                              {"source", "compiler"},
                                              {"message", problem.message}});
  }
  // due_since_ is left alone, as no time is at hand here; tick() sets it when it finds the flag.
  document->diagnostics_due = true;
}

bool LanguageServer::diagnostics_due() const {
  return std::any_of(documents_.begin(), documents_.end(),
                     [](const auto& entry) { return entry.second.diagnostics_due; });
}

// Publishes for the documents whose flag is set, without regard to the quiet time; tick() does the
// waiting.
void LanguageServer::publish_diagnostics() {
  due_since_.reset();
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
  // Cleared before the work: if something below throws, the document doesn't stay due and get
  // tried again at every tick.
  document.diagnostics_due = false;
  const Places places = documents_.places(document);
  // Written as text: clangd's diagnostics, thousands on a large document,
  // are kept as their text, and joined without making them values again.
  std::string list;
  // Puts the commas between the elements, none before the first, so what is passed must be one
  // complete JSON value.
  const auto add = [&list](std::string_view diagnostic) {
    if (!list.empty()) list += ',';
    list += diagnostic;
  };
  for (const Problem& problem : places.analysis.problems()) {
    Json diagnostic = {{"range", places.range({problem.begin, problem.end})},
                       {"severity", static_cast<int>(problem.severity)},
                       {"source", "rfpp"},
                       {"message", problem.message}};
    if (problem.note_begin) {
      // The protocol wants a list here even for a single note; Json::array() keeps the braces from
      // being read as an object.
      diagnostic["relatedInformation"] = Json::array(
          {{{"location", places.location({*problem.note_begin, problem.note_end})}, {"message", problem.note}}});
    }
    add(protocol::serialize(diagnostic));
  }
  for (const Json& diagnostic : document.compiler_diagnostics) add(protocol::serialize(diagnostic));
  for (const std::string& diagnostic : clangd_.diagnostics(document.uri)) add(diagnostic);
  // The list goes in as it is, while the URI is serialized to be quoted and escaped. The version
  // lets the client tell which text the diagnostics belong to.
  outbox_.send_text(R"({"jsonrpc":"2.0","method":"textDocument/publishDiagnostics","params":{"diagnostics":[)" + list +
                    R"(],"uri":)" + protocol::serialize(document.uri) + R"(,"version":)" +
                    std::to_string(document.version) + "}}");
}

std::vector<std::string> LanguageServer::clangd_command() const {
  // An empty command tells the caller to run no clangd: before "initialize", after "shutdown",
  // when the client turned it off, or once it was given up.
  if (!initialized_ || shutting_down_ || clangd_words_.empty() || clangd_given_up_) return {};
  std::vector<std::string> command = clangd_words_;
  command.emplace_back("--log=error");
  return command;
}

void LanguageServer::clangd_stopped(Clock::time_point now) {
  clangd_.stopped();
  clangd_ends_.push_back(now);
  // Compares this end with the one two before it. Ends at 0, 40 and 70 seconds are 70 apart and
  // pass; a further one at 90 is 50 after the one at 40, and clangd is given up. Nothing here
  // takes that back.
  if (clangd_ends_.size() >= 3 && now - clangd_ends_[clangd_ends_.size() - 3] < std::chrono::minutes{1}) {
    clangd_given_up_ = true;
    std::fputs("rfpp: clangd ended three times within a minute; going on without it\n", stderr);
  }
}

void LanguageServer::tick(Clock::time_point now) {
  clangd_.tick(now);
  if (diagnostics_due()) {
    // Diagnostics can fall due without a client message, as after a compiler check; their longest
    // wait then starts at this tick.
    if (!due_since_) due_since_ = now;
    // With a keystroke every 5 ms the 8 ms of quiet never come, so the second condition publishes
    // 100 ms after the first change.
    if (now - last_input_ >= quiet_time || now - *due_since_ >= longest_wait) publish_diagnostics();
  }
  if (clangd_.update_due() && now - last_input_ >= clangd_quiet_time) clangd_.update();
}

// Mirrors the conditions of tick() and must change with them: a time too early wakes the caller
// for nothing, one too late delays what is due.
std::optional<Clock::time_point> LanguageServer::next_wakeup() const {
  std::optional<Clock::time_point> next = clangd_.next_wakeup();
  const auto consider = [&](Clock::time_point at) {
    if (!next || at < *next) next = at;
  };
  if (diagnostics_due()) {
    // The earlier of the two limits counts: due since 0 ms with the last input at 97 ms gives 100,
    // not 105. The result may lie in the past, which means that tick() has work right away.
    consider(due_since_ ? std::min(last_input_ + quiet_time, *due_since_ + longest_wait) : last_input_ + quiet_time);
  }
  if (clangd_.update_due()) consider(last_input_ + clangd_quiet_time);
  return next;
}

}  // namespace rfpp
