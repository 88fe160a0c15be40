#pragma once

// A client that talks to a language server in memory, on a made-up file
// system and clock, and the sample documents the server's tests share.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "server/generated_document.h"
#include "server/language_server.h"
#include "support/fake_workspace.h"

namespace rfpp::testing_server {

using Json = nlohmann::json;

// A client talking to a server in memory.
class Session {
 public:
  explicit Session(Json capabilities = Json::object(), Json options = nullptr) {
    Json params = {{"capabilities", std::move(capabilities)}};
    if (!options.is_null()) params["initializationOptions"] = std::move(options);
    initialized = request("initialize", params);
    notify("initialized", Json::object());
  }

  // Sends a request, whose answer may come later (after clangd's).
  void ask(int id, const std::string& method, const Json& params) {
    server.receive(Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}}.dump(), now);
  }

  Json request(const std::string& method, const Json& params) {
    ask(++last_id, method, params);
    Json answer;
    for (const std::string& body : server.take_outgoing()) {
      Json message = Json::parse(body);
      if (message.contains("id") && message["id"] == last_id) {
        answer = std::move(message);
      } else {
        notifications.push_back(std::move(message));
      }
    }
    return answer;
  }
  Json result(const std::string& method, const Json& params) { return request(method, params).at("result"); }

  void notify(const std::string& method, const Json& params) {
    server.receive(Json{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}}.dump(), now);
    for (const std::string& body : server.take_outgoing()) notifications.push_back(Json::parse(body));
  }

  void open(const std::string& text, const std::string& uri = "file:///w/a.rf") {
    notify("textDocument/didOpen",
           {{"textDocument", {{"uri", uri}, {"languageId", "rf"}, {"version", 1}, {"text", text}}}});
  }

  // The diagnostics published last for `uri`, publishing what is due.
  Json diagnostics(const std::string& uri = "file:///w/a.rf") {
    server.publish_diagnostics();
    for (const std::string& body : server.take_outgoing()) notifications.push_back(Json::parse(body));
    for (auto it = notifications.rbegin(); it != notifications.rend(); ++it) {
      if ((*it)["method"] == "textDocument/publishDiagnostics" && (*it)["params"]["uri"] == uri) {
        return (*it)["params"];
      }
    }
    return nullptr;
  }

  // What the server sent clangd since the last call.
  std::vector<Json> to_clangd() {
    std::vector<Json> sent;
    for (const std::string& body : server.take_clangd_outgoing()) sent.push_back(Json::parse(body));
    return sent;
  }
  // Plays clangd: started, and answering the initialize request.
  void start_clangd() {
    server.clangd_started();
    const std::vector<Json> sent = to_clangd();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0]["method"], "initialize");
    EXPECT_EQ(sent[0]["params"]["capabilities"]["offsetEncoding"], Json::array({"utf-8"}));
    from_clangd(
        {{"jsonrpc", "2.0"}, {"id", 0}, {"result", {{"capabilities", Json::object()}, {"offsetEncoding", "utf-8"}}}});
  }
  // Opens a document with clangd ready behind the server, what was sent to
  // clangd so far taken.
  void open_with_clangd(const std::string& text, const std::string& uri) {
    open(text, uri);
    start_clangd();
    to_clangd();
  }
  void from_clangd(const Json& message) {
    server.receive_from_clangd(message.dump());
    for (const std::string& body : server.take_outgoing()) notifications.push_back(Json::parse(body));
  }
  // The answer to the request with `id` among the messages sent to the
  // client.
  Json answer_to(int id) {
    for (const std::string& body : server.take_outgoing()) notifications.push_back(Json::parse(body));
    for (const Json& message : notifications) {
      if (message.contains("id") && message["id"] == id && !message.contains("method")) return message;
    }
    return nullptr;
  }

  // The server's files and clock: nothing on the disk is read, and time
  // passes only when a test says.
  FakeWorkspace workspace;
  Clock::time_point now = Clock::time_point{} + std::chrono::hours{1};
  LanguageServer server{workspace};
  Json initialized;
  int last_id = 0;
  std::vector<Json> notifications;
};

inline Json at(int line, int character, const std::string& uri = "file:///w/a.rf") {
  return {{"textDocument", {{"uri", uri}}}, {"position", {{"line", line}, {"character", character}}}};
}
inline Json whole(const std::string& uri = "file:///w/a.rf") { return {{"textDocument", {{"uri", uri}}}}; }

// A range as "line:character-line:character".
inline std::string span(const Json& range) {
  return std::to_string(range["start"]["line"].get<int>()) + ":" +
         std::to_string(range["start"]["character"].get<int>()) + "-" +
         std::to_string(range["end"]["line"].get<int>()) + ":" + std::to_string(range["end"]["character"].get<int>());
}

inline std::vector<std::string> spans_of(const Json& list) {
  std::vector<std::string> spans;
  for (const Json& item : list) spans.push_back(span(item.contains("range") ? item["range"] : item));
  return spans;
}

// Two function bodies; `add_one` is defined in each.
inline const char* const two_functions =
    "int total(int n)\n"                         // 0
    "{\n"                                        // 1
    "    int sum = 0;\n"                         // 2
    "    add_all\n"                              // 3
    "    return sum;\n"                          // 4
    ".add_all\n"                                 // 5
    "    for (int i = 0; i < n; ++i) add_one\n"  // 6
    ".\n"                                        // 7
    ".add_one sum += i;.\n"                      // 8
    "}\n"                                        // 9
    "void second()\n"                            // 10
    "{\n"                                        // 11
    "    add_one\n"                              // 12
    ".add_one ;.\n"                              // 13
    "}\n";                                       // 14

// Two uses of `bump`, whose body uses the local variable `count`.
inline const char* const cxx_program =
    "int main()\n"          // 0
    "{\n"                   // 1
    "    int count = 0;\n"  // 2
    "    bump\n"            // 3
    "    bump\n"            // 4
    "    return count;\n"   // 5
    ".bump\n"               // 6
    "    count += 1;\n"     // 7
    ".\n"                   // 8
    "}\n";                  // 9

// A range of the generated text as JSON, from offsets.
inline Json generated_range(const GeneratedDocument& generated, std::size_t begin, std::size_t end) {
  const auto at = [&](std::size_t offset) {
    const TextPosition p = position_of_offset(generated.text(), generated.lines(), offset, PositionEncoding::utf8);
    return Json{{"line", p.line}, {"character", p.character}};
  };
  return {{"start", at(begin)}, {"end", at(end)}};
}

// Whether the last messages to the client include diagnostics for `uri`.
inline bool published(Session& session, const std::string& uri = "file:///w/a.rf") {
  bool found = false;
  for (const std::string& body : session.server.take_outgoing()) {
    const Json message = Json::parse(body);
    found =
        found || (message.value("method", "") == "textDocument/publishDiagnostics" && message["params"]["uri"] == uri);
  }
  return found;
}

}  // namespace rfpp::testing_server
