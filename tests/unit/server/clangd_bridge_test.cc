/*
 * Plays both neighbours of the server, the editor and clangd, and checks what passes between them.
 * A test opens a .rf text, starts clangd, collects the messages meant for it with to_clangd,
 * replies through from_clangd and reads what the editor gets with answer_to or diagnostics. A
 * reply carries the id of the collected question, so collecting comes first. Ranges come from a
 * GeneratedDocument the test translates from the same text and path, so its offsets fit the text
 * clangd was given. Time is session.now plus what a test adds, and deadlines pass through tick.
 */
#include "server/clangd_bridge.h"

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "server_session.h"

namespace rfpp {
namespace {

using namespace testing_server;

TEST(ClangdBridge, ClangdSeesTheTranslationAndAnswersAboutItsCxx) {
  Session session;
  session.open(cxx_program, "file:///w/prog.rf");
  session.start_clangd();
  // to_clangd hands over what has gathered since its last call, so the counts below are of new
  // messages alone.
  std::vector<Json> sent = session.to_clangd();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0]["method"], "initialized");
  ASSERT_EQ(sent[1]["method"], "textDocument/didOpen");
  const Json opened = sent[1]["params"]["textDocument"];
  EXPECT_EQ(opened["uri"], "file:///w/prog.cc");
  const auto generated = GeneratedDocument::translate(cxx_program, FunctionBodies::dialect, "/w/prog.rf", 1 << 20);
  ASSERT_NE(generated, nullptr);
  EXPECT_EQ(opened["text"], generated->text());
  const std::string text(generated->text());

  // "count" in the body: asked at its first expansion.
  session.ask(41, "textDocument/references", at(7, 6, "file:///w/prog.rf"));
  sent = session.to_clangd();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["params"]["textDocument"]["uri"], "file:///w/prog.cc");
  const std::size_t first_count = text.find("count += 1");
  // The question at 7:6 is two characters into "count", which starts at 7:4, so clangd must be
  // asked two characters into the first "count += 1" of the translation.
  const TextPosition asked = position_of_offset(text, generated->lines(), first_count + 2, PositionEncoding::utf8);
  EXPECT_EQ(sent[0]["params"]["position"]["line"], asked.line);
  EXPECT_EQ(sent[0]["params"]["position"]["character"], asked.character);
  EXPECT_TRUE(session.answer_to(41).is_null());  // not answered before clangd

  // clangd's references: the declaration, both expansions of the body (one
  // place of the .rf file), one in the #line directive's text (nowhere),
  // and one in a header (kept).
  const std::size_t second_count = text.find("count += 1", first_count + 1);
  const Json references = Json::array(
      {{{"uri", "file:///w/prog.cc"},
        {"range", generated_range(*generated, text.find("count"), text.find("count") + 5)}},
       {{"uri", "file:///w/prog.cc"}, {"range", generated_range(*generated, first_count, first_count + 5)}},
       {{"uri", "file:///w/prog.cc"}, {"range", generated_range(*generated, second_count, second_count + 5)}},
       {{"uri", "file:///w/prog.cc"}, {"range", generated_range(*generated, 0, 5)}},
       {{"uri", "file:///usr/include/x.h"}, {"range", generated_range(*generated, 0, 5)}}});
  session.from_clangd({{"jsonrpc", "2.0"}, {"id", sent[0]["id"]}, {"result", references}});
  const Json answer = session.answer_to(41);
  ASSERT_FALSE(answer.is_null());
  // Five places become three, in clangd's order: the second expansion maps to 7:4-7:9 again and is
  // merged, the directive is dropped.
  EXPECT_EQ(spans_of(answer["result"]), (std::vector<std::string>{"2:8-2:13", "7:4-7:9", "0:0-0:5"}));
  EXPECT_EQ(answer["result"][0]["uri"], "file:///w/prog.rf");
  EXPECT_EQ(answer["result"][2]["uri"], "file:///usr/include/x.h");

  // A refinement's name stays with rfpp.
  session.ask(42, "textDocument/definition", at(3, 5, "file:///w/prog.rf"));
  // 3:5 lies in a use of bump, which is no name in the C++ text, so rfpp answers from its own
  // analysis. 6:1-6:5 is the name in the header, behind its dot.
  EXPECT_TRUE(session.to_clangd().empty());
  EXPECT_EQ(span(session.answer_to(42)["result"]["range"]), "6:1-6:5");

  // Completion: clangd's items, their edits mapped, and rfpp's names.
  session.ask(43, "textDocument/completion", at(7, 6, "file:///w/prog.rf"));
  sent = session.to_clangd();
  ASSERT_EQ(sent.size(), 1u);
  // The first edit covers two characters and maps to 7:4-7:6. The second lies in the #line
  // directive, where the .rf text has nothing to edit: the item is kept, but its edit goes and the
  // newText becomes insertText.
  const Json items = Json::array(
      {{{"label", "count"},
        {"textEdit", {{"range", generated_range(*generated, first_count, first_count + 2)}, {"newText", "count"}}}},
       {{"label", "nowhere"}, {"textEdit", {{"range", generated_range(*generated, 0, 2)}, {"newText", "nowhere"}}}}});
  session.from_clangd(
      {{"jsonrpc", "2.0"}, {"id", sent[0]["id"]}, {"result", {{"isIncomplete", false}, {"items", items}}}});
  const Json completion = session.answer_to(43)["result"];
  ASSERT_EQ(completion["items"].size(), 3u);
  EXPECT_EQ(span(completion["items"][0]["textEdit"]["range"]), "7:4-7:6");
  EXPECT_FALSE(completion["items"][1].contains("textEdit"));
  EXPECT_EQ(completion["items"][1]["insertText"], "nowhere");
  EXPECT_EQ(completion["items"][2]["label"], "bump");

  // Diagnostics of the current translation join rfpp's, once for both
  // expansions; those of an earlier one are dropped.
  const Json diagnostic = {
      {"range", generated_range(*generated, first_count, first_count + 5)}, {"severity", 1}, {"message", "made up"}};
  Json second = diagnostic;
  second["range"] = generated_range(*generated, second_count, second_count + 5);
  // The text clangd was given is its version 1. Ranges counted in version 0 could map to wrong
  // places, so nothing of this is published.
  session.from_clangd(
      {{"jsonrpc", "2.0"},
       {"method", "textDocument/publishDiagnostics"},
       {"params", {{"uri", "file:///w/prog.cc"}, {"version", 0}, {"diagnostics", Json::array({diagnostic})}}}});
  EXPECT_TRUE(session.diagnostics("file:///w/prog.rf")["diagnostics"].empty());
  session.from_clangd(
      {{"jsonrpc", "2.0"},
       {"method", "textDocument/publishDiagnostics"},
       {"params", {{"uri", "file:///w/prog.cc"}, {"version", 1}, {"diagnostics", Json::array({diagnostic, second})}}}});
  const Json published = session.diagnostics("file:///w/prog.rf")["diagnostics"];
  // Both diagnostics map to 7:4-7:9 with one message, so one is left. Neither names a source; the
  // server fills it in.
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(published[0]["source"], "clangd");
  EXPECT_EQ(span(published[0]["range"]), "7:4-7:9");
}

TEST(ClangdBridge, ClangdCompilesWithTheClientsCommandWhenNoDatabaseGivesOne) {
  Session session(Json::object(), {{"compileCommand", "g++ -std=c++20 -DLEVEL=2"}});
  session.open(cxx_program, "file:///w/prog.rf");
  session.start_clangd();
  const std::vector<Json> sent = session.to_clangd();
  // The configuration goes out before didOpen, so that clangd has the command when it gets the
  // text to compile.
  ASSERT_EQ(sent.size(), 3u);
  ASSERT_EQ(sent[1]["method"], "workspace/didChangeConfiguration");
  // The key and the last word are the generated prog.cc, not the .rf file. -I /w is added so that
  // headers beside the source are found; /w is also where the command runs.
  EXPECT_EQ(sent[1]["params"]["settings"]["compilationDatabaseChanges"]["/w/prog.cc"],
            (Json{{"workingDirectory", "/w"},
                  {"compilationCommand", {"g++", "-std=c++20", "-DLEVEL=2", "-I", "/w", "/w/prog.cc"}}}));
  EXPECT_EQ(sent[2]["method"], "textDocument/didOpen");
}

TEST(ClangdBridge, ClangdNamesTheTranslationAsItLikes) {
  // A folder with a ':' in it, which clangd writes unescaped.
  Session session;
  // %3A is an escaped ':', so the path behind this URI is /w/a:b/prog.rf, the one given to
  // translate below.
  session.open(cxx_program, "file:///w/a%3Ab/prog.rf");
  session.start_clangd();
  const std::vector<Json> opened = session.to_clangd();
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[1]["params"]["textDocument"]["uri"], "file:///w/a%3Ab/prog.cc");
  const auto generated = GeneratedDocument::translate(cxx_program, FunctionBodies::dialect, "/w/a:b/prog.rf", 1 << 20);
  const std::string text(generated->text());
  session.ask(5, "textDocument/definition", at(7, 6, "file:///w/a%3Ab/prog.rf"));
  const std::vector<Json> sent = session.to_clangd();
  ASSERT_EQ(sent.size(), 1u);
  const std::size_t declaration = text.find("count");
  // This URI differs from the one clangd was sent in spelling alone. Compared as text it would
  // count as some other file and its range would pass unmapped; it has to be recognised by its
  // path.
  session.from_clangd(
      {{"jsonrpc", "2.0"},
       {"id", sent[0]["id"]},
       {"result",
        {{{"uri", "file:///w/a:b/prog.cc"}, {"range", generated_range(*generated, declaration, declaration + 5)}}}}});
  const Json answer = session.answer_to(5)["result"];
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(answer[0]["uri"], "file:///w/a%3Ab/prog.rf");
  EXPECT_EQ(span(answer[0]["range"]), "2:8-2:13");
}

TEST(ClangdBridge, AnAnswerAboutAChangedTextIsNotMapped) {
  Session session;
  session.open_with_clangd(cxx_program, "file:///w/prog.rf");
  session.ask(5, "textDocument/definition", at(7, 6, "file:///w/prog.rf"));
  const std::vector<Json> sent = session.to_clangd();
  ASSERT_EQ(sent.size(), 1u);
  // Two lines go in at the top while the question is out. The declaration moves from 2:8 to 4:8,
  // so a place mapped through the old text would point two lines too high.
  session.notify(
      "textDocument/didChange",
      {{"textDocument", {{"uri", "file:///w/prog.rf"}, {"version", 2}}},
       {"contentChanges",
        Json::array({{{"range", {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 0}}}}},
                      {"text", "// one\n// two\n"}}})}});
  const auto generated = GeneratedDocument::translate(cxx_program, FunctionBodies::dialect, "/w/prog.rf", 1 << 20);
  const std::size_t declaration = std::string(generated->text()).find("count");
  session.from_clangd(
      {{"jsonrpc", "2.0"},
       {"id", sent[0]["id"]},
       {"result",
        {{{"uri", "file:///w/prog.cc"}, {"range", generated_range(*generated, declaration, declaration + 5)}}}}});
  EXPECT_TRUE(session.answer_to(5)["result"].is_null());
}

TEST(ClangdBridge, ACancelledOrLateRequestIsAnsweredWithoutClangd) {
  Session session;
  session.open_with_clangd(cxx_program, "file:///w/prog.rf");
  session.ask(5, "textDocument/hover", at(7, 6, "file:///w/prog.rf"));
  const Json asked = session.to_clangd().at(0);
  session.notify("$/cancelRequest", {{"id", 5}});
  // -32800 is the protocol's code for a cancelled request. The editor gets it at once, without
  // waiting for clangd to react.
  EXPECT_EQ(session.answer_to(5)["error"]["code"], -32800);
  const std::vector<Json> cancelled = session.to_clangd();
  ASSERT_EQ(cancelled.size(), 1u);
  EXPECT_EQ(cancelled[0]["method"], "$/cancelRequest");
  // The cancellation passed on names the bridge's question, since clangd knows it by the id it was
  // sent with.
  EXPECT_EQ(cancelled[0]["params"]["id"], asked["id"]);
  // clangd's answer after that is dropped.
  session.from_clangd({{"jsonrpc", "2.0"}, {"id", asked["id"]}, {"result", nullptr}});

  session.ask(6, "textDocument/completion", at(7, 6, "file:///w/prog.rf"));
  EXPECT_TRUE(session.server.waiting_for_clangd());
  // A tick before the patience is spent changes nothing; eleven seconds on it is spent, and
  // completion falls back to rfpp's own names.
  session.server.tick(session.now);
  EXPECT_TRUE(session.answer_to(6).is_null());
  session.server.tick(session.now + std::chrono::seconds(11));
  EXPECT_EQ(session.answer_to(6)["result"]["items"][0]["label"], "bump");
  EXPECT_FALSE(session.server.waiting_for_clangd());
}

TEST(ClangdBridge, RequestsWaitingForClangdAreAnsweredWhenItStops) {
  Session session;
  session.open_with_clangd(cxx_program, "file:///w/prog.rf");
  session.ask(7, "textDocument/hover", at(7, 6, "file:///w/prog.rf"));
  session.ask(8, "textDocument/completion", at(7, 6, "file:///w/prog.rf"));
  EXPECT_EQ(session.to_clangd().size(), 2u);
  // Stopping settles what waits without a tick: no answer can come any more, so there is no use in
  // waiting out the patience.
  session.server.clangd_stopped(session.now);
  EXPECT_TRUE(session.answer_to(7)["result"].is_null());
  EXPECT_EQ(session.answer_to(8)["result"]["items"][0]["label"], "bump");
  // Without clangd, rfpp answers at once.
  EXPECT_TRUE(session.result("textDocument/hover", at(7, 6, "file:///w/prog.rf")).is_null());
  // Started again, it gets the document again.
  session.start_clangd();
  // A new clangd process knows nothing of the earlier one's documents, hence the same two messages
  // as at a first start.
  const std::vector<Json> sent = session.to_clangd();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1]["method"], "textDocument/didOpen");
}

TEST(ClangdBridge, ClangdAnswersOfAnyShapeAreTakenOrDropped) {
  Session session;
  session.open_with_clangd(cxx_program, "file:///w/prog.rf");
  const char* const methods[] = {"textDocument/hover", "textDocument/definition", "textDocument/completion",
                                 "textDocument/documentHighlight", "textDocument/signatureHelp"};
  // Valid JSON that no correct answer has: wrong types at the top, mixed elements in an array, a
  // negative line beside a huge character, a number as a range. The mapping has to check types
  // before it reads, as nlohmann's json throws when a value is read as another type.
  const Json odd_results[] = {nullptr,
                              3,
                              "x",
                              Json::array({1, nullptr, {{"uri", 5}}}),
                              {{"range", {{"start", {{"line", -4}, {"character", 1e9}}}, {"end", "x"}}}},
                              {{"items", {{{"textEdit", {{"range", 1}}}}}}}};
  int id = 100;
  // Five methods with six results give 30 requests, ids 101 to 130, as the id is raised before
  // use. One session serves them all, so an odd answer must not spoil the requests after it
  // either.
  for (const char* method : methods) {
    for (const Json& result : odd_results) {
      session.ask(++id, method, at(7, 6, "file:///w/prog.rf"));
      const std::vector<Json> sent = session.to_clangd();
      ASSERT_EQ(sent.size(), 1u) << method;
      session.from_clangd({{"jsonrpc", "2.0"}, {"id", sent[0]["id"]}, {"result", result}});
      const Json answer = session.answer_to(id);
      EXPECT_TRUE(answer.contains("result") || answer.contains("error")) << method << " " << result.dump();
    }
  }
}

TEST(ClangdBridge, ARequestWaitsForAStartingClangdWithinItsPatience) {
  using std::chrono::seconds;
  Session session;
  session.open(cxx_program, "file:///w/prog.rf");
  session.server.clangd_started();  // asked to initialize, no answer yet
  session.to_clangd();
  session.diagnostics("file:///w/prog.rf");
  session.ask(5, "textDocument/hover", at(7, 6, "file:///w/prog.rf"));
  session.ask(6, "textDocument/hover", at(7, 6, "file:///w/prog.rf"));
  session.ask(7, "textDocument/completion", at(7, 6, "file:///w/prog.rf"));
  EXPECT_TRUE(session.answer_to(5).is_null());
  // The server asks to be woken at the deadline of the waiting requests; otherwise, with no
  // message coming in, nothing would notice that the patience is spent.
  EXPECT_EQ(session.server.next_wakeup(), session.now + ClangdBridge::patience);
  // Cancelled while waiting: answered so, never asked.
  session.notify("$/cancelRequest", {{"id", 6}});
  EXPECT_EQ(session.answer_to(6)["error"]["code"], -32800);
  // clangd ready: the document first, then the questions that waited.
  session.now += seconds{3};
  // Id 0 is the initialize request's, and this reply ends the start. Four messages follow:
  // initialized, didOpen, then requests 5 and 7 in the order asked; 6 has left the queue.
  session.from_clangd({{"jsonrpc", "2.0"}, {"id", 0}, {"result", {{"capabilities", Json::object()}}}});
  const std::vector<Json> sent = session.to_clangd();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[1]["method"], "textDocument/didOpen");
  EXPECT_EQ(sent[2]["method"], "textDocument/hover");
  EXPECT_EQ(sent[3]["method"], "textDocument/completion");
  session.from_clangd({{"jsonrpc", "2.0"},
                       {"id", sent[2]["id"]},
                       {"result", {{"contents", {{"kind", "plaintext"}, {"value", "int count"}}}}}});
  EXPECT_EQ(session.answer_to(5)["result"]["contents"]["value"], "int count");
  // Patience counts from the request, not from clangd's start.
  session.server.tick(session.now + seconds{6});
  EXPECT_TRUE(session.answer_to(7).is_null());
  session.server.tick(session.now + seconds{7});
  EXPECT_EQ(session.answer_to(7)["result"]["items"][0]["label"], "bump");

  // A clangd that never finishes starting: rfpp answers alone once the
  // patience is spent.
  Session stuck;
  stuck.open(cxx_program, "file:///w/prog.rf");
  stuck.server.clangd_started();
  stuck.ask(8, "textDocument/hover", at(3, 5, "file:///w/prog.rf"));  // a use: rfpp answers at once
  EXPECT_FALSE(stuck.answer_to(8).is_null());
  stuck.ask(9, "textDocument/hover", at(7, 6, "file:///w/prog.rf"));
  // One second short of the deadline the hover still waits; a tick exactly at the deadline is
  // enough to give up.
  stuck.server.tick(stuck.now + ClangdBridge::patience - seconds{1});
  EXPECT_TRUE(stuck.answer_to(9).is_null());
  stuck.server.tick(stuck.now + ClangdBridge::patience);
  EXPECT_TRUE(stuck.answer_to(9)["result"].is_null());
  EXPECT_FALSE(stuck.server.waiting_for_clangd());
}

TEST(ClangdBridge, WhileClangdIsBehindOnlyTheNewestTextWaitsForIt) {
  Session session;
  session.open_with_clangd(cxx_program, "file:///w/prog.rf");
  session.server.clangd_backlogged(true);
  // Versions 2 to 5, each the whole program with as many newlines added as its version number, so
  // the end of a text tells its version.
  for (int version = 2; version < 6; ++version) {
    session.notify(
        "textDocument/didChange",
        {{"textDocument", {{"uri", "file:///w/prog.rf"}, {"version", version}}},
         {"contentChanges", Json::array({{{"text", std::string(cxx_program) + std::string(version, '\n')}}})}});
    session.now += std::chrono::seconds{1};
    // A second and a tick is also what sends the text once the backlog is over; until then the
    // same wait must send nothing.
    session.server.tick(session.now);
  }
  // A request meanwhile is asked about the text clangd has.
  session.ask(9, "textDocument/hover", at(7, 6, "file:///w/prog.rf"));
  std::vector<Json> sent = session.to_clangd();
  // Had a change gone out, it would be counted here too. The newlines were added at the end, so
  // 7:6 is the same place in the old text and the new.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["method"], "textDocument/hover");
  session.server.clangd_backlogged(false);
  session.server.tick(session.now + std::chrono::seconds{1});
  sent = session.to_clangd();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["method"], "textDocument/didChange");
  // The versions clangd sees are the bridge's own count: the editor is at 5, but the texts of 2 to
  // 4 were skipped.
  EXPECT_EQ(sent[0]["params"]["textDocument"]["version"], 2);  // clangd's second text: the newest
  const std::string newest = sent[0]["params"]["contentChanges"][0]["text"];
  // The last seven characters are the closing brace, the program's own newline and the five of
  // version 5.
  EXPECT_EQ(newest.substr(newest.size() - 7), "}\n\n\n\n\n\n");
}

TEST(ClangdBridge, MisleadingIndentationOfAnExpansionsLayoutIsLeftOut) {
  // "if (...) use" puts the body on its own line at its own indentation:
  // clangd's check then fires at the statement after it, and its note at
  // the if. Where the document's own layout misleads, it stays.
  const char* const program =
      "int main()\n"               // 0
      "{\n"                        // 1
      "    int count = 0;\n"       // 2
      "    if (count > 0) bump\n"  // 3
      "    count *= 2;\n"          // 4
      "    if (count > 1)\n"       // 5
      "        count -= 1;\n"      // 6
      "        count -= 2;\n"      // 7
      "    return count;\n"        // 8
      ".bump\n"                    // 9
      "    count += 1;\n"          // 10
      ".\n"                        // 11
      "}\n";                       // 12
  Session session;
  session.open_with_clangd(program, "file:///w/prog.rf");
  const auto generated = GeneratedDocument::translate(program, FunctionBodies::dialect, "/w/prog.rf", 1 << 20);
  const std::string text(generated->text());
  // Gives the range of the first match of what in the translation, length characters long. The
  // name hides the position helper the other tests use.
  const auto at = [&](std::string_view what, int length) {
    const std::size_t begin = text.find(what);
    return generated_range(*generated, begin, begin + static_cast<std::size_t>(length));
  };
  const Json diagnostics = Json::array({
      {{"range", at("count *= 2", 5)},
       {"severity", 2},
       {"code", "readability-misleading-indentation"},
       {"source", "clang-tidy"},
       {"message", "Misleading indentation: statement is indented too deeply"}},
      {{"range", at("if (count > 0)", 2)},
       {"severity", 3},
       {"message", "Did you mean this line to be inside this 'if'"}},
      {{"range", at("count -= 2", 5)},
       {"severity", 2},
       {"code", "readability-misleading-indentation"},
       {"source", "clang-tidy"},
       {"message", "Misleading indentation: statement is indented too deeply"}},
      {{"range", at("count *= 2", 5)}, {"severity", 1}, {"message", "another problem there"}},
  });
  session.from_clangd({{"jsonrpc", "2.0"},
                       {"method", "textDocument/publishDiagnostics"},
                       {"params", {{"uri", "file:///w/prog.cc"}, {"version", 1}, {"diagnostics", diagnostics}}}});
  const Json published = session.diagnostics("file:///w/prog.rf")["diagnostics"];
  std::vector<std::string> kept;
  for (const Json& diagnostic : published)
    kept.push_back(span(diagnostic["range"]) + " " + diagnostic["message"].get<std::string>());
  // The order is clangd's, not that of the lines: 7:8 comes before 4:4.
  EXPECT_EQ(kept, (std::vector<std::string>{"7:8-7:13 Misleading indentation: statement is indented too deeply",
                                            "4:4-4:9 another problem there"}));
}

}  // namespace
}  // namespace rfpp
