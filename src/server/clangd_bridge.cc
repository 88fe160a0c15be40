#include "server/clangd_bridge.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include "driver/run_files.h"
#include "server/compile_check.h"
#include "server/file_uris.h"

namespace rfpp {

namespace {

using Json = nlohmann::json;
using protocol::notification;

}  // namespace

ClangdFile clangd_file_for(const Workspace& workspace, const std::string& source,
                           const std::vector<std::string>& check_command) {
  ClangdFile file;
  const CompileCommand command = compile_command_for(workspace, source, check_command);
  std::string generated = command.entry_file;
  if (generated.empty()) {
    generated = name_run_files(source.ends_with(".rf") ? source.substr(0, source.size() - 3) : source).generated;
    if (!check_command.empty()) {
      file.fallback_directory = command.directory;
      file.fallback_command = check_command;
      file.fallback_command.insert(file.fallback_command.end(), {"-I", command.directory, generated});
    }
  }
  file.names.uri = uri_of_path(generated);
  file.names.real_path = workspace.real_path(generated);
  file.names.path = std::move(generated);
  return file;
}

void ClangdBridge::configure(Json client_capabilities, Json root_uri) {
  client_capabilities_ = std::move(client_capabilities);
  root_uri_ = std::move(root_uri);
}

void ClangdBridge::started() {
  state_ = State::starting;
  outbox_.clear();
  // The client's own wishes for documents (snippets, markdown), and
  // positions in UTF-8, which clangd then counts in.
  Json capabilities = {
      {"textDocument",
       client_capabilities_.is_object() ? client_capabilities_.value("textDocument", Json::object()) : Json::object()},
      {"general", {{"positionEncodings", {"utf-8"}}}},
      {"offsetEncoding", {"utf-8"}}};
  capabilities["textDocument"]["publishDiagnostics"] = {{"relatedInformation", true}, {"versionSupport", true}};
  outbox_.send(protocol::request(0, "initialize",
                                 {{"processId", static_cast<std::int64_t>(::getpid())},
                                  {"rootUri", root_uri_},
                                  {"capabilities", std::move(capabilities)}}));
}

void ClangdBridge::stopped() {
  state_ = State::off;
  outbox_.clear();
  for (auto& [id, asked] : std::exchange(asked_, {})) answer(asked, nullptr);
  for (Asked& asked : std::exchange(waiting_for_start_, {})) answer(asked, nullptr);
  for (auto& [uri, record] : records_) {
    record.generated.reset();
    record.stale = true;
    if (!record.diagnostics.empty()) {
      record.diagnostics.clear();
      if (OpenDocument* document = documents_.find(uri)) document->diagnostics_due = true;
    }
  }
}

void ClangdBridge::opened(const OpenDocument& document, ClangdFile file) {
  // Opened again without a close: clangd forgets the earlier translation.
  closed(document.uri);
  Record& record = records_[document.uri];
  record.file = std::move(file);
}

void ClangdBridge::changed(std::string_view uri) {
  const auto found = records_.find(uri);
  if (found != records_.end()) found->second.stale = true;
}

void ClangdBridge::closed(std::string_view uri) {
  const auto found = records_.find(uri);
  if (found == records_.end()) return;
  if (found->second.generated != nullptr && state_ == State::ready) close_in_clangd(found->second);
  records_.erase(found);
}

void ClangdBridge::close_in_clangd(const Record& record) {
  outbox_.send(notification("textDocument/didClose", {{"textDocument", {{"uri", record.file.names.uri}}}}));
}

bool ClangdBridge::update_due() const {
  return state_ == State::ready && !backlogged_ &&
         std::any_of(records_.begin(), records_.end(), [](const auto& entry) { return entry.second.stale; });
}

void ClangdBridge::update() {
  if (state_ != State::ready || backlogged_) return;
  for (auto& [uri, record] : records_) {
    if (!record.stale) continue;
    OpenDocument* const document = documents_.find(uri);
    if (document == nullptr) continue;
    try {
      send_translation(*document, record);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "rfpp: %s not given to clangd: %s\n", uri.c_str(), error.what());
    }
  }
}

void ClangdBridge::send_translation(OpenDocument& document, Record& record) {
  record.stale = false;
  std::shared_ptr<const GeneratedDocument> generated = documents_.translation(document);
  if (generated == nullptr) {
    // The text does not translate (rfpp says why): clangd forgets it until
    // it does again.
    if (record.generated != nullptr) {
      close_in_clangd(record);
      record.generated.reset();
      record.diagnostics.clear();
      document.diagnostics_due = true;
    }
    return;
  }
  const std::string_view text = generated->text();
  const std::string& uri = record.file.names.uri;
  ++record.version;
  if (record.generated == nullptr) {
    if (!record.file.fallback_command.empty()) {
      // clangd's own extension: the compile command of one file.
      outbox_.send(notification("workspace/didChangeConfiguration",
                                {{"settings",
                                  {{"compilationDatabaseChanges",
                                    {{record.file.fallback_command.back(),
                                      {{"workingDirectory", record.file.fallback_directory},
                                       {"compilationCommand", record.file.fallback_command}}}}}}}}));
    }
  }
  // Written as text: the translation goes into the message without a copy
  // of it as a JSON value.
  const std::string identifier =
      R"({"uri":)" + protocol::serialize(uri) + R"(,"version":)" + std::to_string(record.version);
  std::string message = R"({"jsonrpc":"2.0","method":")";
  if (record.generated == nullptr) {
    message += R"(textDocument/didOpen","params":{"textDocument":)" + identifier + R"(,"languageId":"cpp","text":)";
    protocol::append_json_string(message, text, 3);
    message += "}}}";
  } else {
    message += R"(textDocument/didChange","params":{"textDocument":)" + identifier + R"(},"contentChanges":[{"text":)";
    protocol::append_json_string(message, text, 4);
    message += "}]}}";
  }
  outbox_.send_text(std::move(message));
  record.generated = std::move(generated);
  record.changes = document.changes;
}

void ClangdBridge::ask(ClangdQuestion question, protocol::Reply reply, Clock::time_point now) {
  Asked asked{std::move(question), std::move(reply), nullptr, 0, now};
  if (state_ == State::starting) {
    waiting_for_start_.push_back(std::move(asked));
    return;
  }
  // Without clangd the answer is rfpp's alone.
  if (!pass_on(asked)) asked.reply(std::move(asked.question.own));
}

bool ClangdBridge::pass_on(Asked& asked) {
  if (state_ != State::ready || asked.reply.id().is_null()) return false;
  const auto found = records_.find(asked.question.uri);
  OpenDocument* const document = documents_.find(asked.question.uri);
  if (found == records_.end() || document == nullptr) return false;
  Record& record = found->second;
  // (While clangd is behind, it is asked about the text it has; an answer
  // about an older text is not mapped.)
  if (record.stale && !backlogged_) send_translation(*document, record);
  if (record.generated == nullptr) return false;
  const std::optional<std::size_t> generated = record.generated->generated_offset(asked.question.scanned);
  // Text that is in no translation (a definition's header): nothing to ask.
  if (!generated) return false;
  Json params = asked.question.params;
  params["textDocument"] = {{"uri", record.file.names.uri}};
  params["position"] = protocol::position_json(
      position_of_offset(record.generated->text(), record.generated->lines(), *generated, encoding_));
  const std::int64_t id = ++ids_;
  outbox_.send(protocol::request(id, asked.question.method, std::move(params)));
  asked.generated = record.generated;
  asked.changes = record.changes;
  asked_.emplace(id, std::move(asked));
  return true;
}

void ClangdBridge::answer(Asked& asked, const Json& result) {
  // The client gets an answer whatever clangd's looks like: one that cannot
  // be mapped counts as none.
  Json answer;
  try {
    answer = mapped(asked, result);
  } catch (const Json::exception&) {
    answer = mapped(asked, nullptr);
  }
  asked.reply(std::move(answer));
}

Json ClangdBridge::mapped(const Asked& asked, const Json& result) {
  Json mapped = nullptr;
  OpenDocument* const document = documents_.find(asked.question.uri);
  const auto record = records_.find(asked.question.uri);
  // An answer about the text as it was when clangd was asked, mapped with
  // that text's map; after a change its places would be wrong.
  if (document != nullptr && record != records_.end() && !result.is_null() && asked.generated != nullptr &&
      document->changes == asked.changes) {
    const Places places = documents_.places(*document);
    const TranslationPlaces translation{record->second.file.names, *asked.generated, places, encoding_};
    mapped = asked.question.map(translation, result);
  }
  return asked.question.merge ? merge_completions(asked.question.own, mapped) : mapped;
}

bool ClangdBridge::cancel(const Json& id) {
  for (auto it = asked_.begin(); it != asked_.end(); ++it) {
    if (it->second.reply.id() != id) continue;
    outbox_.send(notification("$/cancelRequest", {{"id", it->first}}));
    it->second.reply.error(protocol::request_cancelled, "cancelled");
    asked_.erase(it);
    return true;
  }
  for (auto it = waiting_for_start_.begin(); it != waiting_for_start_.end(); ++it) {
    if (it->reply.id() != id) continue;
    it->reply.error(protocol::request_cancelled, "cancelled");
    waiting_for_start_.erase(it);
    return true;
  }
  return false;
}

void ClangdBridge::tick(Clock::time_point now) {
  for (auto it = asked_.begin(); it != asked_.end();) {
    if (now - it->second.asked < patience) {
      ++it;
      continue;
    }
    Asked asked = std::move(it->second);
    outbox_.send(notification("$/cancelRequest", {{"id", it->first}}));
    it = asked_.erase(it);
    answer(asked, nullptr);
  }
  const auto late = std::stable_partition(waiting_for_start_.begin(), waiting_for_start_.end(),
                                          [&](const Asked& asked) { return now - asked.asked < patience; });
  std::vector<Asked> expired(std::make_move_iterator(late), std::make_move_iterator(waiting_for_start_.end()));
  waiting_for_start_.erase(late, waiting_for_start_.end());
  for (Asked& asked : expired) answer(asked, nullptr);
}

std::optional<Clock::time_point> ClangdBridge::next_wakeup() const {
  std::optional<Clock::time_point> next;
  const auto consider = [&](Clock::time_point asked) {
    if (!next || asked + patience < *next) next = asked + patience;
  };
  for (const auto& [id, asked] : asked_) consider(asked.asked);
  for (const Asked& asked : waiting_for_start_) consider(asked.asked);
  return next;
}

const std::vector<std::string>& ClangdBridge::diagnostics(const std::string& uri) const {
  static const std::vector<std::string> none;
  const auto found = records_.find(uri);
  return found == records_.end() ? none : found->second.diagnostics;
}

void ClangdBridge::diagnostics_from_clangd(std::string_view body, const Json& uri, const Json& version) {
  for (auto& [rf_uri, record] : records_) {
    if (record.generated == nullptr || !record.file.names.named_by(uri)) continue;
    // Diagnostics of an earlier translation are not mapped with this one's
    // map: the later ones are on their way.
    if (!version.is_null() && version != record.version) return;
    OpenDocument* const document = documents_.find(rf_uri);
    if (document == nullptr) return;
    const Places places = documents_.places(*document);
    const TranslationPlaces translation{record.file.names, *record.generated, places, encoding_};
    // A large translation has thousands, in a message of megabytes: each is
    // mapped as the message is read, and only its mapped text kept (a whole
    // message as JSON values takes several times its size).
    std::vector<std::string> mapped;
    std::set<std::string, std::less<>> seen;
    std::string top_key;
    std::string params_key;
    const auto each = [&](int depth, Json::parse_event_t event, Json& parsed) {
      if (event == Json::parse_event_t::key && depth <= 2 && parsed.is_string()) {
        (depth == 1 ? top_key : params_key) = parsed.get<std::string>();
      } else if (event == Json::parse_event_t::object_end && depth == 3 && top_key == "params" &&
                 params_key == "diagnostics") {
        Json diagnostic = map_diagnostic(translation, std::move(parsed));
        // A body expanded at several uses gives its diagnostics once.
        if (!diagnostic.is_null()) {
          std::string text = protocol::serialize(diagnostic);
          if (seen.insert(text).second) mapped.push_back(std::move(text));
        }
        return false;
      }
      return true;
    };
    if (Json::parse(body, each, false).is_discarded()) return;
    record.diagnostics = std::move(mapped);
    document->diagnostics_due = true;
    return;
  }
}

void ClangdBridge::initialized(const Json& result) {
  const std::string encoding =
      result.is_object()
          ? result.value("offsetEncoding", result.value("/capabilities/positionEncoding"_json_pointer, "utf-16"))
          : "utf-16";
  encoding_ = encoding == "utf-8" ? PositionEncoding::utf8 : PositionEncoding::utf16;
  state_ = State::ready;
  outbox_.send(notification("initialized", Json::object()));
  for (auto& [uri, record] : records_) {
    if (OpenDocument* document = documents_.find(uri)) send_translation(*document, record);
  }
  // Requests that waited for clangd to start are asked now, when their
  // text is still the one they asked about.
  for (Asked& asked : std::exchange(waiting_for_start_, {})) {
    if (!pass_on(asked)) asked.reply(std::move(asked.question.own));
  }
}

namespace {

// What tells a message from clangd apart: its method, whether it has an id,
// and for diagnostics the URI and version of the file; read without making
// the message's values, which may be megabytes of diagnostics.
class MessageHead final : public nlohmann::json_sax<Json> {
 public:
  std::string method;
  bool has_id = false;
  Json uri;
  Json version;

  bool null() override { return value(nullptr); }
  bool boolean(bool b) override { return value(b); }
  bool number_integer(number_integer_t n) override { return value(n); }
  bool number_unsigned(number_unsigned_t n) override { return value(n); }
  bool number_float(number_float_t n, const string_t&) override { return value(n); }
  bool string(string_t& s) override { return value(s); }
  bool binary(binary_t&) override { return value(nullptr); }
  bool start_object(std::size_t) override { return open(); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(); }
  bool end_array() override { return close(); }
  bool key(string_t& k) override {
    if (depth_ <= 2) keys_[depth_ - 1] = k;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  bool open() {
    // An id or a method that is a structure still counts as there.
    if (depth_ == 1 && keys_[0] == "id") has_id = true;
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }
  bool value(const Json& v) {
    if (depth_ == 1 && keys_[0] == "id") has_id = true;
    if (depth_ == 1 && keys_[0] == "method" && v.is_string()) method = v.get<std::string>();
    if (depth_ == 2 && keys_[0] == "params" && keys_[1] == "uri") uri = v;
    if (depth_ == 2 && keys_[0] == "params" && keys_[1] == "version") version = v;
    return true;
  }

  int depth_ = 0;
  std::string keys_[2];
};

}  // namespace

void ClangdBridge::receive(std::string_view body) {
  MessageHead head;
  if (!Json::sax_parse(body, &head)) return;
  try {
    if (head.method == "textDocument/publishDiagnostics" && !head.has_id) {
      diagnostics_from_clangd(body, head.uri, head.version);
      return;
    }
    Json message = Json::parse(body, nullptr, false);
    if (!message.is_object()) return;
    if (message.contains("method")) {
      // clangd's own requests (progress, registrations) are granted with
      // null; its other notifications need nothing.
      if (message.contains("id")) outbox_.send(protocol::response(message["id"], nullptr));
      return;
    }
    if (!message.contains("id") || !message["id"].is_number_integer()) return;
    const std::int64_t id = message["id"].get<std::int64_t>();
    if (id == 0 && state_ == State::starting) {
      initialized(message.value("result", Json::object()));
      return;
    }
    const auto found = asked_.find(id);
    if (found == asked_.end()) return;
    Asked asked = std::move(found->second);
    asked_.erase(found);
    answer(asked, message.value("result", Json()));
  } catch (const std::exception&) {
    // A message of a shape clangd never gives is dropped (or one that
    // memory does not suffice for).
  }
}

}  // namespace rfpp
