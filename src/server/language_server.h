#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/clangd_bridge.h"
#include "server/compile_check.h"
#include "server/documents.h"
#include "server/protocol.h"
#include "server/workspace.h"

namespace rfpp {

// The Language Server Protocol's side of rfpp: takes the body of each
// message the client sends and collects the bodies of the messages to send
// back. Holds no descriptor and reads no clock: serve_language() moves the
// bytes and says what time it is; what the server reads of files it reads
// through its workspace.
class LanguageServer {
 public:
  explicit LanguageServer(const Workspace& workspace) : workspace_(workspace) {}

  void receive(std::string_view body, Clock::time_point now);
  // A frame whose header could not be read.
  void receive_malformed_frame();

  // What is due by `now`: diagnostics once the client has been quiet a
  // moment (or waited long enough), changed texts to clangd once it has
  // been quiet a while, answers to requests that clangd kept too long.
  void tick(Clock::time_point now);
  // When tick() has something to do next, if anything waits.
  std::optional<Clock::time_point> next_wakeup() const;

  // Whether documents changed since their diagnostics were published, and
  // publishes them now.
  bool diagnostics_due() const;
  void publish_diagnostics();

  // The bodies collected since the last call.
  std::vector<std::string> take_outgoing() { return outbox_.take(); }

  // The checks that saves asked for since the last call, and the result of
  // one.
  std::vector<CheckRequest> take_checks() { return std::exchange(checks_, {}); }
  void receive_check_output(const CheckResult& result);

  // clangd behind the server, for the C++ in .rf documents. The command
  // that starts it (empty when none is wanted, or after it ended three times
  // within a minute); that it started (the server then speaks to it through
  // take_clangd_outgoing() and receive_from_clangd()), could not start, or
  // stopped (requests waiting for it are answered without it).
  std::vector<std::string> clangd_command() const;
  void clangd_started() { clangd_.started(); }
  void clangd_failed_to_start() { clangd_given_up_ = true; }
  void clangd_stopped(Clock::time_point now);
  std::vector<std::string> take_clangd_outgoing() { return clangd_.take_outgoing(); }
  void receive_from_clangd(std::string_view body) { clangd_.receive(body); }
  bool waiting_for_clangd() const { return clangd_.waiting(); }
  // Whether clangd has not yet taken all that was sent to it.
  void clangd_backlogged(bool backlogged) { clangd_.backlogged(backlogged); }

  // Whether the client said "exit", and the status the process then ends
  // with: 0 after "shutdown", else 1.
  bool exited() const { return exit_status_.has_value(); }
  int exit_status() const { return exit_status_.value_or(1); }

  // How long the client must be quiet before diagnostics are published
  // (unless the oldest change has waited the longest), and before a changed
  // text goes to clangd (whose translation of a large text costs more than
  // rfpp's own answers may wait).
  static constexpr std::chrono::milliseconds quiet_time{8};
  static constexpr std::chrono::milliseconds longest_wait{100};
  static constexpr std::chrono::milliseconds clangd_quiet_time{300};

  struct RequestKind;

 private:
  using Json = nlohmann::json;
  void receive_message(std::string_view body, Clock::time_point now);
  void dispatch(const std::string& method, Json& params, protocol::Reply* reply, Clock::time_point now);
  Json initialize(const Json& params);
  void answer(const RequestKind& kind, const Json& params, protocol::Reply& reply, Clock::time_point now);
  void open(Json& params);
  void change(Json& params);
  void close(Json& params);
  void save(Json& params);
  void cancel(Json& params);
  void publish(OpenDocument& document);

  const Workspace& workspace_;
  protocol::Outbox outbox_;
  Documents documents_;
  ClangdBridge clangd_{documents_};
  bool initialized_ = false;
  bool shutting_down_ = false;
  std::optional<int> exit_status_;
  std::vector<std::string> check_command_;           // from the client's options; empty: c++
  std::vector<std::string> clangd_words_{"clangd"};  // its command; empty: no clangd
  // When clangd ended lately; after three ends within a minute it is not
  // started again.
  std::vector<Clock::time_point> clangd_ends_;
  bool clangd_given_up_ = false;
  std::uint64_t checks_made_ = 0;
  std::vector<CheckRequest> checks_;
  // When the client last sent something, and since when diagnostics have
  // been due.
  Clock::time_point last_input_{};
  std::optional<Clock::time_point> due_since_;
};

// Runs a language server on the descriptors until the client says "exit"
// or closes `input`; returns the process's status.
int serve_language(int input, int output);

}  // namespace rfpp
