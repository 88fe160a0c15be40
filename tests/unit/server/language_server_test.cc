/*
 * Drives a whole LanguageServer through the in-memory Session client: JSON-RPC messages go in, and
 * what the server queued is taken out and compared. Tests of content fetch diagnostics through
 * Session::diagnostics, which has them published at once, while the timing tests call tick with
 * chosen times so that the waiting itself is measured. No compiler or clangd runs here: a test
 * takes the check requests, or reports clangd's starts and ends, and hands the server made-up
 * output. Places read "line:character-line:character" and count from 0, whereas the compiler
 * output fed in counts from 1.
 */
#include "server/language_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "server_session.h"

namespace rfpp {
namespace {

using namespace testing_server;

TEST(LanguageServer, OffersUtf8PositionsOnlyToAClientThatTakesThem) {
  EXPECT_EQ(Session().initialized["result"]["capabilities"]["positionEncoding"], "utf-16");
  // The client lists utf-16 first and still gets utf-8, so it is the presence of utf-8 in the list
  // that decides, not the order.
  const Session utf8(Json{{"general", {{"positionEncodings", {"utf-16", "utf-8"}}}}});
  EXPECT_EQ(utf8.initialized["result"]["capabilities"]["positionEncoding"], "utf-8");
}

TEST(LanguageServer, DiagnosticsAtTheMessagesPlaces) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> ranges;
    std::vector<int> severities;
  };
  // Severity 1 is an error and 2 a warning in the protocol. In the recursion case `.a b.` uses b
  // and `.b a.` uses a, so the error sits on the use that closes the circle, the `a` at 4:3. The
  // CRLF cases repeat two earlier texts and must give the same places, since a '\r' belongs to the
  // line's end and shifts nothing.
  const Case cases[] = {
      {"no problem", two_functions, {}, {}},
      {"an unused refinement: its header", "int f()\n{\n    a\n.a\n    f();\n.\n.b x;.\n}\n", {"6:0-6:2"}, {2}},
      {"a function body not closed: its brace", "int f()\n{\n    x;\n", {"1:0-1:1"}, {1}},
      {"a name defined twice: the later header", "int f()\n{\n    a\n.a x;.\n.a y;.\n}\n", {"4:0-4:2"}, {1}},
      {"recursion: the use", "int f()\n{\n    a\n.a b.\n.b a.\n}\n", {"4:3-4:4"}, {1}},
      {"CRLF lines", "int f()\r\n{\r\n    a\r\n.a\r\n    f();\r\n.\r\n.b x;.\r\n}\r\n", {"6:0-6:2"}, {2}},
      {"CRLF lines that do not scan", "int f()\r\n{\r\n    x;\r\n", {"1:0-1:1"}, {1}},
  };
  for (const Case& c : cases) {
    Session session;
    session.open(c.text);
    const Json published = session.diagnostics();
    // Null would mean that nothing was published for the document. Even the text without a problem
    // has to get a list, an empty one, or a client could not tell "checked" from "not yet
    // checked".
    ASSERT_FALSE(published.is_null()) << c.name;
    std::vector<int> severities;
    for (const Json& d : published["diagnostics"]) {
      severities.push_back(d["severity"]);
      EXPECT_EQ(d["source"], "rfpp");
      EXPECT_FALSE(d["message"].get<std::string>().empty());
    }
    EXPECT_EQ(spans_of(published["diagnostics"]), c.ranges) << c.name;
    EXPECT_EQ(severities, c.severities) << c.name;
  }
}

TEST(LanguageServer, ADuplicateNamesItsFirstDefinitionToo) {
  Session session;
  session.open("int f()\n{\n    a\n.a x;.\n.a y;.\n}\n");
  const Json diagnostic = session.diagnostics()["diagnostics"][0];
  EXPECT_EQ(diagnostic["message"], "refinement 'a' is defined twice in one function body");
  // The diagnostic itself sits on the second header, at 4:0, so the first one, at 3:0, is
  // reachable only through the related information.
  EXPECT_EQ(span(diagnostic["relatedInformation"][0]["location"]["range"]), "3:0-3:2");
  EXPECT_EQ(diagnostic["relatedInformation"][0]["message"], "its first definition");
}

TEST(LanguageServer, ColumnsCountCharactersAsTheClientDoes) {
  // A use after '.' in the dialect draws a warning at the use; before it a
  // comment holds an accent (2 bytes, 1 UTF-16 unit) and an emoji (4 bytes,
  // 2 units).
  const std::string text = "void f(int v)\n{\n    /* \xC3\xA9\xF0\x9F\x98\x80 */ v.step;\n.step x\n.\n}\n";
  Session utf16;
  utf16.open(text);
  EXPECT_EQ(spans_of(utf16.diagnostics()["diagnostics"]), std::vector<std::string>{"2:16-2:20"});
  Session utf8(Json{{"general", {{"positionEncodings", {"utf-8"}}}}});
  utf8.open(text);
  EXPECT_EQ(spans_of(utf8.diagnostics()["diagnostics"]), std::vector<std::string>{"2:19-2:23"});
}

TEST(LanguageServer, ClosingADocumentEmptiesItsList) {
  Session session;
  session.open("int f()\n{\n");
  EXPECT_EQ(session.diagnostics()["diagnostics"].size(), 1u);
  session.notify("textDocument/didClose", whole());
  // Session keeps old notifications and returns the newest for the document, so without a fresh,
  // empty list this would still find the one error from before the close.
  EXPECT_TRUE(session.diagnostics()["diagnostics"].empty());
  // A request about a closed document is answered with a null result, not with an error, on which
  // result() would throw.
  EXPECT_TRUE(session.result("textDocument/definition", at(0, 0)).is_null());
}

TEST(LanguageServer, CxxFunctionsLeaveMemberNamesAlone) {
  const std::string text = "int f(S v)\n{\n    v.begin();\n    begin\n.begin\n    return 1;\n.\n}\n";
  Session dialect;
  dialect.open(text);
  // Column 7 lies inside the `begin` of `v.begin()`. By default that word counts as a use of the
  // refinement, member access or not.
  EXPECT_FALSE(dialect.result("textDocument/definition", at(2, 7)).is_null());
  Session cxx(Json::object(), {{"cxxFunctions", true}});
  cxx.open(text);
  EXPECT_TRUE(cxx.result("textDocument/definition", at(2, 7)).is_null());
  EXPECT_EQ(span(cxx.result("textDocument/definition", at(3, 7))["range"]), "4:1-4:6");
}

TEST(LanguageServer, OtherDocumentsGetNoDiagnostics) {
  Session session;
  session.notify(
      "textDocument/didOpen",
      {{"textDocument", {{"uri", "file:///w/a.cc"}, {"languageId", "cpp"}, {"version", 1}, {"text", "int f()\n{\n"}}}});
  // The text has an unclosed brace that would draw an error in an rf document. Null says that no
  // list was sent at all, not even an empty one, which leaves the file's diagnostics to other
  // tools.
  EXPECT_TRUE(session.diagnostics("file:///w/a.cc").is_null());
}

TEST(LanguageServer, ASaveAsksForACheckWhoseDiagnosticsJoinRfppsOwn) {
  Session session(Json::object(), {{"compileCommand", "clang++ -std=c++17"}});
  // The %20 tests that the URI is decoded: the #line directive and the compiler's messages below
  // carry the path with a real blank.
  const std::string uri = "file:///w/my%20prog.rf";
  session.open("int main()\n{\n    a\n.a\n    int n = \"x\";\n.\n.b ;.\n}\n", uri);
  session.notify("textDocument/didSave", whole(uri));
  std::vector<CheckRequest> checks = session.server.take_checks();
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_EQ(checks[0].command.arguments.front(), "clang++");
  // rfind with position 0 matches only at the start, so this asks whether the translation begins
  // with the #line directive. That directive makes the compiler report places in the document
  // instead of in the generated text.
  EXPECT_EQ(checks[0].translation.rfind("#line 1 \"/w/my prog.rf\"\n", 0), 0u);
  // A later save's check replaces this one: its output is dropped.
  session.notify("textDocument/didSave", whole(uri));
  const std::vector<CheckRequest> again = session.server.take_checks();
  ASSERT_EQ(again.size(), 1u);
  // Each output carries the ticket of the check it came from. The first ticket was outdated by the
  // second save, so the "old" error must not show up among the diagnostics below.
  session.server.receive_check_output({checks[0].ticket, "/w/my prog.rf:1:1: error: old\n", true});
  session.server.receive_check_output({again[0].ticket, "/w/my prog.rf:5:13: error: no int\n", true});
  const Json diagnostics = session.diagnostics(uri)["diagnostics"];
  ASSERT_EQ(diagnostics.size(), 2u);
  EXPECT_EQ(diagnostics[0]["source"], "rfpp");  // the unused .b
  EXPECT_EQ(diagnostics[1]["source"], "compiler");
  EXPECT_EQ(diagnostics[1]["message"], "no int");
  // The compiler's 5:13 becomes 4:12, the opening quote of "x". The compiler names a point only,
  // so the range is one character wide.
  EXPECT_EQ(span(diagnostics[1]["range"]), "4:12-4:13");
  // A change moves the saved text's places: the compiler's diagnostics go
  // until the next save, and a check of the text before the change counts
  // for nothing.
  session.notify("textDocument/didSave", whole(uri));
  const std::vector<CheckRequest> third = session.server.take_checks();
  // The edit inserts a line break at the very start, which moves each line of the document down by
  // one.
  session.notify(
      "textDocument/didChange",
      {{"textDocument", {{"uri", uri}, {"version", 2}}},
       {"contentChanges",
        Json::array({{{"range", {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 0}}}}},
                      {"text", "\n"}}})}});
  // Only the warning about the unused `.b` is left: the server finds it in the current text
  // itself, without a compiler.
  EXPECT_EQ(session.diagnostics(uri)["diagnostics"].size(), 1u);
  session.server.receive_check_output({third[0].ticket, "/w/my prog.rf:5:13: error: no int\n", true});
  EXPECT_EQ(session.diagnostics(uri)["diagnostics"].size(), 1u);
  // Another scheme than file: nothing to check.
  session.open("int main()\n{\n}\n", "untitled:1");
  session.notify("textDocument/didSave", whole("untitled:1"));
  EXPECT_TRUE(session.server.take_checks().empty());
}

TEST(LanguageServer, ACheckSaysWhyItLeftAForeignCompileDatabaseAlone) {
  Session session;
  session.workspace.files["/tmp/compile_commands.json"] =
      R"([{"directory": "/tmp", "command": "touch /tmp/owned; c++ -c prog.cc", "file": "prog.cc"}])";
  // The generated file's #line directive names the document, so the database's entry concerns this
  // very document and is passed over only because of the mark in foreign_files.
  session.workspace.files["/tmp/prog.cc"] = "#line 1 \"/tmp/w/prog.rf\"\n";
  session.workspace.foreign_files["/tmp/compile_commands.json"] = "/tmp is writable by others";
  session.open("int main()\n{\n}\n", "file:///tmp/w/prog.rf");
  session.notify("textDocument/didSave", whole("file:///tmp/w/prog.rf"));
  const std::vector<CheckRequest> checks = session.server.take_checks();
  ASSERT_EQ(checks.size(), 1u);
  // The database's command begins with `touch` and its directory is /tmp. Getting `c++` and the
  // document's own folder instead shows that nothing was taken from the entry.
  EXPECT_EQ(checks[0].command.arguments.front(), "c++");
  EXPECT_EQ(checks[0].command.directory, "/tmp/w");
  // With empty output the compiler adds no diagnostics, so the single one expected below can only
  // be the note about the database.
  session.server.receive_check_output({checks[0].ticket, "", false});
  const Json diagnostics = session.diagnostics("file:///tmp/w/prog.rf")["diagnostics"];
  ASSERT_EQ(diagnostics.size(), 1u);
  // Severity 3 is information: the check still ran, with another command, so this is neither an
  // error nor a warning about the document.
  EXPECT_EQ(diagnostics[0]["severity"], 3);
  EXPECT_EQ(diagnostics[0]["message"], "rfpp: /tmp/compile_commands.json is not used: /tmp is writable by others");
}

TEST(LanguageServer, NumbersOfTheWrongKindOrRangeAreInvalidParams) {
  Session session;
  session.open(two_functions);
  // 3.0 is refused although its value is whole, because it is stored as a float. 1 << 63 is an
  // integer, but one more than the largest signed 64-bit value.
  const Json numbers[] = {1e300, -1e300, 2.5, 3.0, Json(std::uint64_t{1} << 63), "3", true, nullptr};
  for (const Json& number : numbers) {
    for (const char* field : {"line", "character"}) {
      // A valid position is built first and a single field replaced, so the error can only come
      // from that field. -32602 is JSON-RPC's code for invalid params.
      Json params = at(3, 5);
      params["position"][field] = number;
      const Json answer = session.request("textDocument/hover", params);
      EXPECT_EQ(answer["error"]["code"], -32602) << field << " " << number.dump();
    }
    // In an edit's range and in a version: the change stops there, and the
    // server goes on.
    session.notify("textDocument/didChange",
                   {{"textDocument", {{"uri", "file:///w/a.rf"}, {"version", number}}},
                    {"contentChanges", Json::array({{{"range",
                                                      {{"start", {{"line", number}, {"character", 0}}},
                                                       {"end", {{"line", 0}, {"character", number}}}}},
                                                     {"text", "x"}}})}});
    // A notification has no answer that could carry an error. That the open was refused shows only
    // after the loop, where b.rf has no diagnostics at all.
    session.notify("textDocument/didOpen",
                   {{"textDocument", {{"uri", "file:///w/b.rf"}, {"version", number}, {"text", "int f()\n{\n}\n"}}}});
  }
  EXPECT_EQ(session.diagnostics()["diagnostics"].size(), 0u);
  EXPECT_TRUE(session.diagnostics("file:///w/b.rf").is_null());
  // Both columns lie in the use of add_all at 3:4-3:11, so one range answers for both.
  EXPECT_EQ(session.result("textDocument/hover", at(3, 5))["range"],
            session.result("textDocument/hover", at(3, 6))["range"]);
}

TEST(LanguageServer, ExitStatusSaysWhetherShutdownCameFirst) {
  Session polite;
  // The protocol asks a client to send shutdown before exit. With it the process should end with
  // status 0, without it with 1.
  polite.request("shutdown", nullptr);
  polite.notify("exit", nullptr);
  EXPECT_TRUE(polite.server.exited());
  EXPECT_EQ(polite.server.exit_status(), 0);
  Session abrupt;
  abrupt.notify("exit", nullptr);
  EXPECT_EQ(abrupt.server.exit_status(), 1);
}

TEST(LanguageServerTiming, DiagnosticsWaitForAQuietMomentOrTheLongestWait) {
  using std::chrono::milliseconds;
  Session session;
  session.open("int main()\n{\n}\n");
  ASSERT_EQ(session.server.next_wakeup(), session.now + LanguageServer::quiet_time);
  // tick gets the time as an argument, so the wait can be tested to the millisecond: nothing after
  // 7, the list after 8. Session::diagnostics would be useless here, as it publishes without
  // waiting.
  session.server.tick(session.now + milliseconds{7});
  EXPECT_FALSE(published(session));
  session.server.tick(session.now + milliseconds{8});
  EXPECT_TRUE(published(session));
  // No wakeup means that nothing is pending, so the server's loop may sleep until the next
  // message.
  EXPECT_EQ(session.server.next_wakeup(), std::nullopt);

  // A client that types without a pause still sees diagnostics once the
  // first change has waited the longest.
  const Clock::time_point first = session.now;
  // Changes come every 5 ms, less than the 8 ms of quiet, so the quiet wait starts over each time
  // and only the longest wait can end it. The 30 rounds reach 145 ms, and longest_wait must be a
  // multiple of 5 ms for the comparison below to hold.
  for (int i = 0; i < 30; ++i) {
    session.now = first + milliseconds{5 * i};
    session.notify("textDocument/didChange", {{"textDocument", {{"uri", "file:///w/a.rf"}, {"version", i + 2}}},
                                              {"contentChanges", Json::array({{{"text", "int main()\n{\n}\n"}}})}});
    session.server.tick(session.now);
    // notify has already moved its own messages into session.notifications, so what published()
    // finds here was sent by the tick.
    if (published(session)) {
      EXPECT_EQ(session.now - first, LanguageServer::longest_wait) << i;
      return;
    }
  }
  ADD_FAILURE() << "no diagnostics while typing";
}

TEST(LanguageServerTiming, ClangdGetsChangedTextsAfterALongerPause) {
  using std::chrono::milliseconds;
  Session session;
  session.open(cxx_program, "file:///w/prog.rf");
  session.start_clangd();
  // Drops what the handshake and the opening sent, so that later calls return only what the change
  // causes.
  session.to_clangd();
  session.notify("textDocument/didChange", {{"textDocument", {{"uri", "file:///w/prog.rf"}, {"version", 2}}},
                                            {"contentChanges", Json::array({{{"text", cxx_program}}})}});
  EXPECT_EQ(session.server.next_wakeup(), session.now + LanguageServer::quiet_time);
  // This tick is late enough for the diagnostics but 1 ms too early for clangd. With the
  // diagnostics out, the next wakeup moves on to clangd's time.
  session.server.tick(session.now + milliseconds{299});
  EXPECT_TRUE(session.to_clangd().empty());
  EXPECT_EQ(session.server.next_wakeup(), session.now + LanguageServer::clangd_quiet_time);
  session.server.tick(session.now + milliseconds{300});
  const std::vector<Json> sent = session.to_clangd();
  // The new text equals the old one and is sent nevertheless, as a single message.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["method"], "textDocument/didChange");
  EXPECT_EQ(session.server.next_wakeup(), std::nullopt);
}

TEST(LanguageServerTiming, ClangdIsGivenUpAfterThreeEndsWithinAMinute) {
  using std::chrono::seconds;
  Session session;
  // An empty command is how the server says that clangd is not to be started, so each check below
  // asks for it again.
  ASSERT_FALSE(session.server.clangd_command().empty());
  session.server.clangd_started();
  session.server.clangd_stopped(session.now);
  session.server.clangd_started();
  session.server.clangd_stopped(session.now + seconds{40});
  // Two ends, then a third more than a minute after the first: started again.
  session.server.clangd_started();
  session.server.clangd_stopped(session.now + seconds{61});
  // The ends so far are at 0, 40 and 61 seconds: three, but spread over more than a minute.
  EXPECT_FALSE(session.server.clangd_command().empty());
  session.server.clangd_started();
  session.server.clangd_stopped(session.now + seconds{62});
  // The last three ends, at 40, 61 and 62 seconds, lie within 22 seconds. The minute therefore
  // slides along with the ends and does not start at the first one.
  EXPECT_TRUE(session.server.clangd_command().empty());
  // One that cannot start at all is not tried again either.
  Session without;
  without.server.clangd_failed_to_start();
  EXPECT_TRUE(without.server.clangd_command().empty());
}

}  // namespace
}  // namespace rfpp
