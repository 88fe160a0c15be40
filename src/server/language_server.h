#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/compile_check.h"
#include "server/document_analysis.h"
#include "server/generated_document.h"
#include "server/refinement_queries.h"
#include "server/text_positions.h"

namespace rfpp {

// An open document: the editor's text, its lines, and what rfpp knows of it
// (made again when the text has changed and something asks).
struct OpenDocument {
  std::string uri;
  std::string text;
  std::int64_t version = 0;
  bool refinements = false;  // a .rf document
  std::optional<EditorLines> lines;
  std::unique_ptr<DocumentAnalysis> analysis;
  bool diagnostics_due = false;
  // The compiler's diagnostics from the check of the last save, as sent, and
  // the number of that check (a later save's check replaces an earlier's).
  std::vector<nlohmann::json> compiler_diagnostics;
  std::uint64_t check = 0;
  // Changes of the text so far, and at the last save: a check's places are
  // those of the saved text, which a change moves.
  std::uint64_t changes = 0;
  std::uint64_t changes_at_check = 0;
  ColumnUnit check_unit;  // how that compiler counts columns

  // What clangd has in the document's place: the translation (of the text
  // of `generated_version`, while clangd has it open), under the URI of the
  // generated file, and clangd's diagnostics, mapped to the document.
  std::shared_ptr<const GeneratedDocument> generated;
  std::string generated_uri;
  // The generated file's path, and with links resolved: clangd may name it
  // either way, spelt as it likes.
  std::string generated_path;
  std::string generated_real_path;
  // The command clangd is to compile it with, when no compile_commands.json
  // gives one and the client did (empty otherwise): its folder and words.
  std::string fallback_directory;
  std::vector<std::string> fallback_command;
  std::int64_t generated_version = 0;
  bool generated_stale = true;  // the text changed since clangd got it
  std::vector<nlohmann::json> clangd_diagnostics;
};

// A compiler check that a save asks for: the command, and the translation
// to put in the file it checks.
struct CheckRequest {
  std::string uri;
  std::uint64_t check = 0;
  CompileCommand command;
  std::string translation;
};

// The Language Server Protocol's side of rfpp: takes the body of each
// message the client sends and collects the bodies of the messages to send
// back. Holds no descriptor: serve_language() moves the bytes.
class LanguageServer {
 public:
  void receive(std::string_view body);
  // A frame whose header could not be read.
  void receive_malformed_frame();

  // Whether documents changed since their diagnostics were published, and
  // publishes them.
  bool diagnostics_due() const;
  void publish_diagnostics();

  // The bodies collected since the last call.
  std::vector<std::string> take_outgoing();

  // The checks that saves asked for since the last call, and what one of
  // them printed (standard output and error) and whether it failed.
  std::vector<CheckRequest> take_checks();
  void receive_check_output(const std::string& uri, std::uint64_t check, std::string_view output, bool failed);

  // clangd behind the server, for the C++ in .rf documents. The command
  // that starts it (empty when none is wanted); that it started (the server
  // then speaks to it through take_clangd_outgoing() and
  // receive_from_clangd()) or stopped (requests waiting for it are answered
  // without it); and the documents' translations brought up to date in it.
  std::vector<std::string> clangd_command() const;
  void clangd_started();
  void clangd_stopped();
  std::vector<std::string> take_clangd_outgoing();
  void receive_from_clangd(std::string_view body);
  bool clangd_update_due() const;
  // Requests clangd has not answered in time are answered without it; the
  // client's cancelling of one is passed on.
  bool waiting_for_clangd() const { return !forwarded_.empty(); }
  void answer_late_requests(std::chrono::steady_clock::time_point now);
  void update_clangd();

  // Whether the client said "exit", and the status the process then ends
  // with: 0 after "shutdown", else 1.
  bool exited() const { return exit_status_.has_value(); }
  int exit_status() const { return exit_status_.value_or(1); }

 private:
  using Json = nlohmann::json;
  void receive_message(std::string_view body);
  // The answer to a request, or nothing for a notification.
  Json answer(const std::string& method, const Json& id, Json& params, bool request);
  Json initialize(const Json& params);
  void open(Json& params);
  void change(const Json& params);
  void close(const Json& params);
  void save(const Json& params);
  // Answers about the refinement `name` names (none when its refinement
  // is -1), or at the scanned offset.
  Json definition(OpenDocument& document, const NameAt& name);
  Json references(OpenDocument& document, const NameAt& name, const Json& params, bool highlights);
  Json hover(OpenDocument& document, const NameAt& name);
  Json completion(OpenDocument& document, std::size_t scanned);
  Json prepare_rename(OpenDocument& document, const NameAt& name);
  Json rename(OpenDocument& document, const NameAt& name, const Json& params);
  Json symbols(OpenDocument& document);
  Json folding_ranges(OpenDocument& document);
  Json semantic_tokens(OpenDocument& document);
  void send(const Json& message);
  void send_error(const Json& id, int code, const std::string& text);

  // With clangd (clangd_forwarding.cc).
  enum class ClangdState { off, starting, ready };
  struct Forwarded {
    Json client_id;
    std::string method;
    std::string uri;  // of the .rf document
    Json own;         // rfpp's own completion items, merged into clangd's
    // What clangd was asked about: the translation, and the number of the
    // document's changes then; an answer about another is not mapped.
    std::shared_ptr<const GeneratedDocument> generated;
    std::uint64_t changes = 0;
    std::chrono::steady_clock::time_point asked;
  };
  // Asks clangd in place of the client, at the document's scanned offset;
  // false when clangd cannot be asked (then the answer is rfpp's alone).
  bool forward(const std::string& method, const Json& id, OpenDocument& document, std::size_t scanned,
               const Json& params, Json own);
  void update_in_clangd(OpenDocument& document);
  void send_to_clangd(const Json& message);
  void close_in_clangd(const OpenDocument& document);
  void cancel_in_clangd(std::int64_t id);
  void answer_forwarded(const Forwarded& forwarded, const Json& result);
  Json from_clangd(OpenDocument& document, const GeneratedDocument& generated, const std::string& method,
                   const Json& result);
  void cancel(const Json& params);
  void clangd_diagnostics(Json& params);

  OpenDocument* document_of(const Json& params);
  const DocumentAnalysis& analysis_of(OpenDocument& document);
  void publish(OpenDocument& document);

  bool initialized_ = false;
  bool shutting_down_ = false;
  std::optional<int> exit_status_;
  PositionEncoding encoding_ = PositionEncoding::utf16;
  bool cxx_functions_ = false;
  std::vector<std::string> check_command_;  // from the client's options; empty: c++
  Json client_capabilities_;
  Json root_uri_;
  bool answered_later_ = false;  // the request being handled is answered when clangd answers
  std::vector<std::string> clangd_words_{"clangd"};  // its command; empty: no clangd
  ClangdState clangd_ = ClangdState::off;
  PositionEncoding clangd_encoding_ = PositionEncoding::utf16;
  std::int64_t clangd_ids_ = 0;
  std::map<std::int64_t, Forwarded> forwarded_;
  std::vector<std::string> to_clangd_;
  std::uint64_t checks_made_ = 0;
  std::vector<CheckRequest> checks_;
  std::map<std::string, OpenDocument, std::less<>> documents_;
  std::vector<std::string> outgoing_;
};

// Runs a language server on the descriptors until the client says "exit"
// or closes `input`; returns the process's status.
int serve_language(int input, int output);

}  // namespace rfpp
