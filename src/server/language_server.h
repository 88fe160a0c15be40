#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "server/compile_check.h"
#include "server/document_analysis.h"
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
  ColumnUnit check_unit;  // how that compiler counts columns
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

  // Whether the client said "exit", and the status the process then ends
  // with: 0 after "shutdown", else 1.
  bool exited() const { return exit_status_.has_value(); }
  int exit_status() const { return exit_status_.value_or(1); }

 private:
  using Json = nlohmann::json;
  void receive_message(std::string_view body);
  // The answer to a request, or nothing for a notification.
  Json answer(const std::string& method, Json& params, bool request);
  Json initialize(const Json& params);
  void open(Json& params);
  void change(const Json& params);
  void close(const Json& params);
  void save(const Json& params);
  Json definition(OpenDocument& document, const Json& params);
  Json references(OpenDocument& document, const Json& params, bool highlights);
  Json hover(OpenDocument& document, const Json& params);
  Json completion(OpenDocument& document, const Json& params);
  Json prepare_rename(OpenDocument& document, const Json& params);
  Json rename(OpenDocument& document, const Json& params);
  Json symbols(OpenDocument& document);
  Json folding_ranges(OpenDocument& document);
  Json semantic_tokens(OpenDocument& document);
  void send(const Json& message);
  void send_error(const Json& id, int code, const std::string& text);

  OpenDocument* document_of(const Json& params);
  const DocumentAnalysis& analysis_of(OpenDocument& document);
  void publish(OpenDocument& document);

  bool initialized_ = false;
  bool shutting_down_ = false;
  std::optional<int> exit_status_;
  PositionEncoding encoding_ = PositionEncoding::utf16;
  bool cxx_functions_ = false;
  std::vector<std::string> check_command_;  // from the client's options; empty: c++
  std::uint64_t checks_made_ = 0;
  std::vector<CheckRequest> checks_;
  std::map<std::string, OpenDocument, std::less<>> documents_;
  std::vector<std::string> outgoing_;
};

// Runs a language server on the descriptors until the client says "exit"
// or closes `input`; returns the process's status.
int serve_language(int input, int output);

}  // namespace rfpp
