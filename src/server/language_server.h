#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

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

  // Whether the client said "exit", and the status the process then ends
  // with: 0 after "shutdown", else 1.
  bool exited() const { return exit_status_.has_value(); }
  int exit_status() const { return exit_status_.value_or(1); }

 private:
  using Json = nlohmann::json;
  // The answer to a request, or nothing for a notification.
  Json answer(const std::string& method, const Json& params, bool request);
  Json initialize(const Json& params);
  void open(const Json& params);
  void change(const Json& params);
  void close(const Json& params);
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
  std::map<std::string, OpenDocument, std::less<>> documents_;
  std::vector<std::string> outgoing_;
};

// Runs a language server on the descriptors until the client says "exit"
// or closes `input`; returns the process's status.
int serve_language(int input, int output);

}  // namespace rfpp
