#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/clangd_results.h"
#include "server/documents.h"
#include "server/protocol.h"
#include "server/workspace.h"

namespace rfpp {

using Clock = std::chrono::steady_clock;

// What a document's translation is called for clangd, and how clangd is to
// compile it when no compile_commands.json says: the entry's generated
// file, else the one a run on <src> writes, <src>.cc beside it, compiled by
// the client's command when it gave one.
struct ClangdFile {
  TranslationNames names;
  std::string fallback_directory;
  std::vector<std::string> fallback_command;  // empty: clangd's own choice
};
ClangdFile clangd_file_for(const Workspace& workspace, const std::string& source,
                           const std::vector<std::string>& check_command);

// A request about C++ that clangd is to answer in place of the client's
// server: what it asks, and how its answer reaches the client.
struct ClangdQuestion {
  std::string method;
  nlohmann::json params;
  std::string uri;          // of the .rf document
  std::size_t scanned = 0;  // the place asked about, in the scanned text
  nlohmann::json own;       // rfpp's own answer
  ClangdMapper map = nullptr;
  bool merge = false;  // clangd's answer joins rfpp's (completion)
};

// clangd behind the server: the process's state as the server sees it, the
// documents' translations kept open in it, the requests passed on with
// their positions mapped to the translation, and clangd's answers and
// diagnostics mapped back to the .rf documents.
class ClangdBridge {
 public:
  // How long a request waits for clangd, starting or busy, before rfpp
  // answers without it.
  static constexpr std::chrono::seconds patience{10};

  explicit ClangdBridge(Documents& documents) : documents_(documents) {}

  // The client's wishes, for clangd's initialization.
  void configure(nlohmann::json client_capabilities, nlohmann::json root_uri);

  // The process started (the bridge then says "initialize"), or stopped:
  // requests waiting for it are answered without it, and what it had of
  // the documents is forgotten.
  void started();
  void stopped();
  bool running() const { return state_ != State::off; }

  // A .rf document opened, changed or closed by the client.
  void opened(const OpenDocument& document, ClangdFile file);
  void changed(std::string_view uri);
  void closed(std::string_view uri);

  // Whether translations clangd has are older than their documents, and
  // brings them up to date. While clangd has not taken what was sent to it
  // yet (`backlogged`), no newer text is sent: each document's newest goes
  // once clangd reads again, and older ones never pile up.
  bool update_due() const;
  void update();
  void backlogged(bool backlogged) { backlogged_ = backlogged; }

  // Asks clangd, or answers `reply` at once without it (own answer) when it
  // cannot be asked; while clangd starts the question waits for it.
  void ask(ClangdQuestion question, protocol::Reply reply, Clock::time_point now);
  // The client cancelled the request with `id`: true when it was waiting
  // here (it is then answered as cancelled).
  bool cancel(const nlohmann::json& id);
  // Answers requests that waited longer than the patience without clangd.
  void tick(Clock::time_point now);
  // When the next request runs out of patience.
  std::optional<Clock::time_point> next_wakeup() const;
  bool waiting() const { return !asked_.empty() || !waiting_for_start_.empty(); }

  // clangd's messages, and the bodies for it.
  void receive(std::string_view body);
  std::vector<std::string> take_outgoing() { return outbox_.take(); }

  // clangd's diagnostics of a document, mapped to it, each as its JSON text.
  const std::vector<std::string>& diagnostics(const std::string& uri) const;

 private:
  enum class State { off, starting, ready };
  // What clangd has of one document.
  struct Record {
    ClangdFile file;
    std::shared_ptr<const GeneratedDocument> generated;  // of `changes`, while clangd has it open
    std::uint64_t changes = 0;
    std::int64_t version = 0;
    bool stale = true;  // the text changed since clangd got it
    std::vector<std::string> diagnostics;
  };
  struct Asked {
    ClangdQuestion question;
    protocol::Reply reply;
    // What clangd was asked about: the translation, of the document's text
    // after `changes` changes; an answer about another is not mapped.
    std::shared_ptr<const GeneratedDocument> generated;
    std::uint64_t changes = 0;
    Clock::time_point asked;
  };

  void send_translation(OpenDocument& document, Record& record);
  void close_in_clangd(const Record& record);
  bool pass_on(Asked& asked);
  void answer(Asked& asked, const nlohmann::json& result);
  nlohmann::json mapped(const Asked& asked, const nlohmann::json& result);
  void diagnostics_from_clangd(std::string_view body, const nlohmann::json& uri, const nlohmann::json& version);
  void initialized(const nlohmann::json& result);

  Documents& documents_;
  protocol::Outbox outbox_;
  nlohmann::json client_capabilities_ = nlohmann::json::object();
  nlohmann::json root_uri_;
  State state_ = State::off;
  bool backlogged_ = false;
  PositionEncoding encoding_ = PositionEncoding::utf16;
  std::int64_t ids_ = 0;
  std::map<std::string, Record, std::less<>> records_;
  std::map<std::int64_t, Asked> asked_;
  std::vector<Asked> waiting_for_start_;
};

}  // namespace rfpp
