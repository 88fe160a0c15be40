// Feeds arbitrary bytes to the language server as a client's stream of
// frames, in pieces of arbitrary size, and checks that every message it sends
// back is a JSON-RPC message. Compiler checks are answered with made-up
// output instead of being run. A fake clangd stands behind the server once
// it is initialized: a frame whose body begins with '~' comes from clangd
// (the rest of the body), and the body "~!" is clangd ending mid-request.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "server/language_server.h"
#include "server/message_framing.h"
#include "support/fake_workspace.h"

namespace {

void check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

// Checks what the server sends, and answers the checks it asks for.
void drain(rfpp::LanguageServer& server, std::string_view made_up_output) {
  for (const std::string& body : server.take_clangd_outgoing()) {
    const nlohmann::json message = nlohmann::json::parse(body, nullptr, false);
    check(!message.is_discarded() && message.is_object(), "a message to clangd is a JSON object");
  }
  for (const rfpp::CheckRequest& request : server.take_checks()) {
    check(request.command.file_argument < request.command.arguments.size(), "the checked file has its argument");
    server.receive_check_output({request.ticket, std::string(made_up_output), true});
  }
  for (const std::string& body : server.take_outgoing()) {
    const nlohmann::json message = nlohmann::json::parse(body, nullptr, false);
    check(!message.is_discarded() && message.is_object(), "a message is a JSON object");
    check(message.value("jsonrpc", "") == "2.0", "a message says jsonrpc 2.0");
    check(message.contains("method") ||
              (message.contains("id") && (message.contains("result") != message.contains("error"))),
          "a message is a notification, or a response with a result or an error");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte gives the size of the pieces the bytes arrive in (0: all
  // at once).
  if (size == 0) return 0;
  const std::size_t piece = data[0] == 0 ? size : data[0];
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  // What a compiler says about the checked file, at lines that may or may
  // not be there.
  const std::string_view output = "/w/a.rf:3:5: error: made up\n/w/a.rf:99999:1: warning: far\nother: error\n";
  // No file is read: every compile database and generated file is missing.
  const rfpp::FakeWorkspace workspace;
  rfpp::LanguageServer server(workspace);
  // Time passes a second with each piece of input.
  rfpp::Clock::time_point now{};
  rfpp::FrameParser frames;
  std::string_view body;
  bool clangd_running = false;
  for (std::size_t at = 0; at < input.size(); at += piece) {
    frames.feed(input.substr(at, piece));
    for (auto next = frames.next(body); next != rfpp::FrameParser::Next::more; next = frames.next(body)) {
      if (next == rfpp::FrameParser::Next::message && body == "~!") {
        if (clangd_running) server.clangd_stopped(now);
        clangd_running = false;
      } else if (next == rfpp::FrameParser::Next::message && !body.empty() && body.front() == '~') {
        if (clangd_running) server.receive_from_clangd(body.substr(1));
      } else if (next == rfpp::FrameParser::Next::message) {
        server.receive(body, now);
        if (!clangd_running && !server.clangd_command().empty()) {
          server.clangd_started();
          clangd_running = true;
        }
      } else {
        server.receive_malformed_frame();
      }
      drain(server, output);
      if (server.exited()) return 0;
    }
    now += std::chrono::seconds{1};
    server.tick(now);
    drain(server, output);
  }
  return 0;
}
