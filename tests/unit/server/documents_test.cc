#include "server/documents.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "server_session.h"

namespace rfpp {
namespace {

using namespace testing_server;

TEST(Documents, EditsApplyInOrderAndCountInTheClientsUnits) {
  Session session;
  session.open("int f()\n{\n    /* \xF0\x9F\x98\x80 */ a\n.a x;.\n}\n");
  const auto change = [&](int version, Json changes) {
    session.notify("textDocument/didChange", {{"textDocument", {{"uri", "file:///w/a.rf"}, {"version", version}}},
                                              {"contentChanges", std::move(changes)}});
  };
  // After the emoji (2 units), " a" is replaced by " a a", then a line is
  // added before the header.
  change(2, Json::array(
                {{{"range", {{"start", {{"line", 2}, {"character", 12}}}, {"end", {{"line", 2}, {"character", 14}}}}},
                  {"text", " a a"}},
                 {{"range", {{"start", {{"line", 3}, {"character", 0}}}, {"end", {{"line", 3}, {"character", 0}}}}},
                  {"text", "    a\n"}}}));
  EXPECT_EQ(spans_of(session.result("textDocument/references", at(4, 1))),
            (std::vector<std::string>{"2:13-2:14", "2:15-2:16", "3:4-3:5"}));
  const Json published = session.diagnostics();
  EXPECT_EQ(published["version"], 2);
  // A change of the whole text.
  change(3, Json::array({{{"text", "int g()\n{\n    b\n.b y;.\n}\n"}}}));
  EXPECT_EQ(span(session.result("textDocument/definition", at(2, 4))["range"]), "3:1-3:2");
  EXPECT_EQ(session.diagnostics()["version"], 3);
}

TEST(Documents, OneVersionIsTranslatedOnceForClangdAndTheCheck) {
  Session session;
  session.open(cxx_program, "file:///w/prog.rf");
  session.start_clangd();
  const std::vector<Json> sent = session.to_clangd();
  ASSERT_EQ(sent.size(), 2u);
  session.notify("textDocument/didSave", whole("file:///w/prog.rf"));
  const std::vector<CheckRequest> checks = session.server.take_checks();
  ASSERT_EQ(checks.size(), 1u);
  // The check's text is the translation clangd has, with the same line
  // directives.
  EXPECT_EQ(checks[0].translation, sent[1]["params"]["textDocument"]["text"]);

  // Made from the analysis the server has, without scanning again: the same
  // text as a translation made from scratch.
  Documents documents;
  OpenDocument& document = documents.open("file:///w/prog.rf", cxx_program, 1, true);
  const auto made = documents.translation(document);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made, documents.translation(document));  // once per version
  const auto scratch = GeneratedDocument::translate(cxx_program, FunctionBodies::dialect, "/w/prog.rf", 1 << 20);
  EXPECT_EQ(made->text(), scratch->text());
  documents.change(document, {{"text", std::string(cxx_program) + "\n"}});
  EXPECT_NE(documents.translation(document), made);
  // A text that does not translate has none; nor has a document that is no
  // file.
  documents.change(document, {{"text", "int f()\n{\n    a\n.a a\n.\n}\n"}});
  EXPECT_EQ(documents.translation(document), nullptr);
  EXPECT_EQ(documents.translation(documents.open("untitled:1", cxx_program, 1, true)), nullptr);
}

}  // namespace
}  // namespace rfpp
