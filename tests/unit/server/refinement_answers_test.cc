/*
 * Tests the answers the server gives from its own knowledge of refinements: definition,
 * references, highlights, hover, completion, rename, outline, folds, tokens and include links.
 * Each test opens a document in a Session, sends requests at chosen places and compares the ranges
 * that come back. They mostly share two_functions, in which both function bodies define an
 * `add_one`, so an answer that strays into the other body shows up as a wrong range.
 */
#include "server/refinement_answers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "server_session.h"

namespace rfpp {
namespace {

using namespace testing_server;

TEST(RefinementAnswers, DefinitionLeadsToTheHeaderOfTheRefinementUsedThere) {
  Session session;
  session.open(two_functions);
  struct Case {
    int line;
    int character;
    std::string found;  // "" for null
  };
  const Case cases[] = {
      {3, 4, "5:1-5:8"},     // on the use
      {3, 11, "5:1-5:8"},    // right after it
      {6, 35, "8:1-8:8"},    // a use inside a body: its own function's add_one
      {12, 6, "13:1-13:8"},  // the other function's add_one
      {5, 3, "5:1-5:8"},     // on the header's name: that name
      {2, 9, ""},            // a word that names no refinement
      {0, 0, ""},            // outside every function body
  };
  for (const Case& c : cases) {
    const Json found = session.result("textDocument/definition", at(c.line, c.character));
    EXPECT_EQ(found.is_null() ? "" : span(found["range"]), c.found) << c.line << ":" << c.character;
  }
}

TEST(RefinementAnswers, ReferencesAndHighlightsStayInTheFunctionBody) {
  Session session;
  session.open(two_functions);
  Json params = at(8, 3);
  params["context"] = {{"includeDeclaration", false}};
  // The use in `second`, at 12:4, must be missing: it belongs to another refinement of the same
  // name.
  EXPECT_EQ(spans_of(session.result("textDocument/references", params)), std::vector<std::string>{"6:32-6:39"});
  params["context"]["includeDeclaration"] = true;
  EXPECT_EQ(spans_of(session.result("textDocument/references", params)),
            (std::vector<std::string>{"8:1-8:8", "6:32-6:39"}));
  const Json highlights = session.result("textDocument/documentHighlight", at(12, 5));
  // The header comes first, although its line stands below the use.
  EXPECT_EQ(spans_of(highlights), (std::vector<std::string>{"13:1-13:8", "12:4-12:11"}));
  // Kind 2 marks a read in the protocol, which is what a use is.
  EXPECT_EQ(highlights[1]["kind"], 2);
}

TEST(RefinementAnswers, HoverShowsTheBodyAndCompletionTheVisibleNames) {
  Session session;
  session.open(two_functions);
  const Json hover = session.result("textDocument/hover", at(3, 5));
  // The body is shown as written, with its indentation, and the `add_one` in it is not replaced by
  // its own body.
  EXPECT_EQ(hover["contents"]["value"], "```cpp\n    for (int i = 0; i < n; ++i) add_one\n```");
  EXPECT_EQ(span(hover["range"]), "3:4-3:11");
  EXPECT_TRUE(session.result("textDocument/hover", at(2, 5)).is_null());

  const auto labels = [&](int line, int character) {
    std::vector<std::string> names;
    for (const Json& item : session.result("textDocument/completion", at(line, character))) {
      names.push_back(item["label"]);
    }
    return names;
  };
  EXPECT_EQ(labels(4, 0), (std::vector<std::string>{"add_all", "add_one"}));
  EXPECT_EQ(labels(12, 0), std::vector<std::string>{"add_one"});
  EXPECT_EQ(labels(0, 3), std::vector<std::string>{});
}

TEST(RefinementAnswers, RenameChangesTheHeaderAndEveryUseOrSaysWhyNot) {
  Session session;
  session.open(two_functions);
  const Json prepared = session.result("textDocument/prepareRename", at(6, 33));
  EXPECT_EQ(span(prepared["range"]), "6:32-6:39");
  EXPECT_EQ(prepared["placeholder"], "add_one");
  // Column 9 is in the variable `sum`. Null tells the client that there is nothing to rename here.
  EXPECT_TRUE(session.result("textDocument/prepareRename", at(2, 9)).is_null());

  Json params = at(6, 33);
  params["newName"] = "step";
  const Json edits = session.result("textDocument/rename", params)["changes"]["file:///w/a.rf"];
  EXPECT_EQ(spans_of(edits), (std::vector<std::string>{"8:1-8:8", "6:32-6:39"}));
  EXPECT_EQ(edits[0]["newText"], "step");

  struct Refused {
    const char* new_name;
    const char* because;
  };
  // A new name must be a single identifier, and it must be new to the whole function body. `n` is
  // a parameter, but it counts because the body uses it in `i < n`. A refinement with the name of
  // an existing word could turn that word into a use.
  const Refused refused[] = {
      {"2nd", "'2nd' is no name"},
      {"a b", "'a b' is no name"},
      {"", "'' is no name"},
      {"add_all", "a refinement named 'add_all' is already defined in this function body"},
      {"sum", "'sum' is already a word of this function body"},
      {"n", "'n' is already a word of this function body"},
  };
  for (const Refused& r : refused) {
    params["newName"] = r.new_name;
    // request is called and not result, because the answer carries an error and has no result.
    const Json answer = session.request("textDocument/rename", params);
    ASSERT_TRUE(answer.contains("error")) << r.new_name;
    EXPECT_EQ(answer["error"]["message"], r.because);
  }
}

TEST(RefinementAnswers, OutlineFoldsAndTokens) {
  Session session;
  session.open(two_functions);
  const Json symbols = session.result("textDocument/documentSymbol", whole());
  ASSERT_EQ(symbols.size(), 2u);
  EXPECT_EQ(symbols[0]["name"], "total");
  EXPECT_EQ(span(symbols[0]["range"]), "0:0-9:1");
  // The range spans the function to its closing brace, the selection only its name.
  EXPECT_EQ(span(symbols[0]["selectionRange"]), "0:4-0:9");
  EXPECT_EQ(symbols[0]["children"][0]["name"], "add_all");
  EXPECT_EQ(span(symbols[0]["children"][0]["selectionRange"]), "5:1-5:8");
  EXPECT_EQ(symbols[1]["name"], "second");
  EXPECT_EQ(symbols[1]["children"].size(), 1u);

  std::vector<std::string> folds;
  for (const Json& fold : session.result("textDocument/foldingRange", whole())) {
    folds.push_back(std::to_string(fold["startLine"].get<int>()) + "-" + std::to_string(fold["endLine"].get<int>()));
  }
  // Functions come first, then refinements. The two add_one refinements begin and end on one line,
  // so they have nothing to fold.
  EXPECT_EQ(folds, (std::vector<std::string>{"0-9", "10-14", "5-7"}));

  // Tokens as (line, character, length, modifiers), their places made
  // absolute again.
  const Json data = session.result("textDocument/semanticTokens/full", whole())["data"];
  std::vector<std::vector<int>> tokens;
  int line = 0;
  int character = 0;
  for (std::size_t i = 0; i + 4 < data.size(); i += 5) {
    character = data[i] == 0 ? character + data[i + 1].get<int>() : data[i + 1].get<int>();
    line += data[i].get<int>();
    // The number at i + 3, the token's type, is left out of the comparison.
    tokens.push_back({line, character, data[i + 2], data[i + 4]});
  }
  // Headers carry the modifiers 3, which is the two lowest bits together, and uses carry none.
  EXPECT_EQ(tokens, (std::vector<std::vector<int>>{
                        {3, 4, 7, 0}, {5, 1, 7, 3}, {6, 32, 7, 0}, {8, 1, 7, 3}, {12, 4, 7, 0}, {13, 1, 7, 3}}));
}

TEST(RefinementAnswers, LinksLeadFromQuotedIncludesToTheFilesBesideTheDocument) {
  Session session;
  session.open(
      "#include \"stats.h\"\n"
      "  #  include \"../lib/x y.h\" // spaced\n"
      "#include <vector>\n"
      "#include \"/abs/z.h\"\n"
      "#include \"\"\n"
      "#include \"open\n"
      "#define Q \"#include \\\"no.h\\\"\"\n",
      "file:///w/src/a.rf");
  const Json links = session.result("textDocument/documentLink", whole("file:///w/src/a.rf"));
  // Three of the seven lines give links. The angle brackets, the empty name, the quote that is
  // never closed and the #include inside a macro's string give none. The range covers the path
  // without its quotes.
  EXPECT_EQ(spans_of(links), (std::vector<std::string>{"0:10-0:17", "1:14-1:26", "3:10-3:18"}));
  ASSERT_EQ(links.size(), 3u);
  EXPECT_EQ(links[0]["target"], "file:///w/src/stats.h");
  // `..` is resolved against the document's folder, /w/src, and the blank is written as %20 in the
  // URI.
  EXPECT_EQ(links[1]["target"], "file:///w/lib/x%20y.h");
  EXPECT_EQ(links[2]["target"], "file:///abs/z.h");
  // Offered as a capability; no links in a document rfpp does not handle.
  EXPECT_EQ(session.initialized["result"]["capabilities"]["documentLinkProvider"], Json({{"resolveProvider", false}}));
  // This document was never opened; the answer is an empty list and not an error.
  EXPECT_EQ(session.result("textDocument/documentLink", whole("file:///w/none.rf")), Json::array());
}

}  // namespace
}  // namespace rfpp
