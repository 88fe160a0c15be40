#include "server/language_server.h"

#include "server/generated_document.h"
#include "support/fake_workspace.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace rfpp {
namespace {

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
    from_clangd({{"jsonrpc", "2.0"}, {"id", 0}, {"result", {{"capabilities", Json::object()}, {"offsetEncoding", "utf-8"}}}});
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

Json at(int line, int character, const std::string& uri = "file:///w/a.rf") {
  return {{"textDocument", {{"uri", uri}}}, {"position", {{"line", line}, {"character", character}}}};
}
Json whole(const std::string& uri = "file:///w/a.rf") { return {{"textDocument", {{"uri", uri}}}}; }

// A range as "line:character-line:character".
std::string span(const Json& range) {
  return std::to_string(range["start"]["line"].get<int>()) + ":" +
         std::to_string(range["start"]["character"].get<int>()) + "-" +
         std::to_string(range["end"]["line"].get<int>()) + ":" + std::to_string(range["end"]["character"].get<int>());
}

std::vector<std::string> spans_of(const Json& list) {
  std::vector<std::string> spans;
  for (const Json& item : list) spans.push_back(span(item.contains("range") ? item["range"] : item));
  return spans;
}

// Two function bodies; `add_one` is defined in each.
const char* const two_functions =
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

TEST(LanguageServer, OffersUtf8PositionsOnlyToAClientThatTakesThem) {
  EXPECT_EQ(Session().initialized["result"]["capabilities"]["positionEncoding"], "utf-16");
  const Session utf8(Json{{"general", {{"positionEncodings", {"utf-16", "utf-8"}}}}});
  EXPECT_EQ(utf8.initialized["result"]["capabilities"]["positionEncoding"], "utf-8");
}

TEST(LanguageServer, DefinitionLeadsToTheHeaderOfTheRefinementUsedThere) {
  Session session;
  session.open(two_functions);
  struct Case {
    int line;
    int character;
    std::string found;  // "" for null
  };
  const Case cases[] = {
      {3, 4, "5:1-5:8"},    // on the use
      {3, 11, "5:1-5:8"},   // right after it
      {6, 35, "8:1-8:8"},   // a use inside a body: its own function's add_one
      {12, 6, "13:1-13:8"}, // the other function's add_one
      {5, 3, "5:1-5:8"},    // on the header's name: that name
      {2, 9, ""},           // a word that names no refinement
      {0, 0, ""},           // outside every function body
  };
  for (const Case& c : cases) {
    const Json found = session.result("textDocument/definition", at(c.line, c.character));
    EXPECT_EQ(found.is_null() ? "" : span(found["range"]), c.found) << c.line << ":" << c.character;
  }
}

TEST(LanguageServer, ReferencesAndHighlightsStayInTheFunctionBody) {
  Session session;
  session.open(two_functions);
  Json params = at(8, 3);
  params["context"] = {{"includeDeclaration", false}};
  EXPECT_EQ(spans_of(session.result("textDocument/references", params)), std::vector<std::string>{"6:32-6:39"});
  params["context"]["includeDeclaration"] = true;
  EXPECT_EQ(spans_of(session.result("textDocument/references", params)),
            (std::vector<std::string>{"8:1-8:8", "6:32-6:39"}));
  const Json highlights = session.result("textDocument/documentHighlight", at(12, 5));
  EXPECT_EQ(spans_of(highlights), (std::vector<std::string>{"13:1-13:8", "12:4-12:11"}));
  EXPECT_EQ(highlights[1]["kind"], 2);
}

TEST(LanguageServer, HoverShowsTheBodyAndCompletionTheVisibleNames) {
  Session session;
  session.open(two_functions);
  const Json hover = session.result("textDocument/hover", at(3, 5));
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

TEST(LanguageServer, RenameChangesTheHeaderAndEveryUseOrSaysWhyNot) {
  Session session;
  session.open(two_functions);
  const Json prepared = session.result("textDocument/prepareRename", at(6, 33));
  EXPECT_EQ(span(prepared["range"]), "6:32-6:39");
  EXPECT_EQ(prepared["placeholder"], "add_one");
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
    const Json answer = session.request("textDocument/rename", params);
    ASSERT_TRUE(answer.contains("error")) << r.new_name;
    EXPECT_EQ(answer["error"]["message"], r.because);
  }
}

TEST(LanguageServer, OutlineFoldsAndTokens) {
  Session session;
  session.open(two_functions);
  const Json symbols = session.result("textDocument/documentSymbol", whole());
  ASSERT_EQ(symbols.size(), 2u);
  EXPECT_EQ(symbols[0]["name"], "total");
  EXPECT_EQ(span(symbols[0]["range"]), "0:0-9:1");
  EXPECT_EQ(span(symbols[0]["selectionRange"]), "0:4-0:9");
  EXPECT_EQ(symbols[0]["children"][0]["name"], "add_all");
  EXPECT_EQ(span(symbols[0]["children"][0]["selectionRange"]), "5:1-5:8");
  EXPECT_EQ(symbols[1]["name"], "second");
  EXPECT_EQ(symbols[1]["children"].size(), 1u);

  std::vector<std::string> folds;
  for (const Json& fold : session.result("textDocument/foldingRange", whole())) {
    folds.push_back(std::to_string(fold["startLine"].get<int>()) + "-" + std::to_string(fold["endLine"].get<int>()));
  }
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
    tokens.push_back({line, character, data[i + 2], data[i + 4]});
  }
  EXPECT_EQ(tokens, (std::vector<std::vector<int>>{
                        {3, 4, 7, 0}, {5, 1, 7, 3}, {6, 32, 7, 0}, {8, 1, 7, 3}, {12, 4, 7, 0}, {13, 1, 7, 3}}));
}

TEST(LanguageServer, LinksLeadFromQuotedIncludesToTheFilesBesideTheDocument) {
  Session session;
  session.open("#include \"stats.h\"\n"
               "  #  include \"../lib/x y.h\" // spaced\n"
               "#include <vector>\n"
               "#include \"/abs/z.h\"\n"
               "#include \"\"\n"
               "#include \"open\n"
               "#define Q \"#include \\\"no.h\\\"\"\n",
               "file:///w/src/a.rf");
  const Json links = session.result("textDocument/documentLink", whole("file:///w/src/a.rf"));
  EXPECT_EQ(spans_of(links), (std::vector<std::string>{"0:10-0:17", "1:14-1:26", "3:10-3:18"}));
  ASSERT_EQ(links.size(), 3u);
  EXPECT_EQ(links[0]["target"], "file:///w/src/stats.h");
  EXPECT_EQ(links[1]["target"], "file:///w/lib/x%20y.h");
  EXPECT_EQ(links[2]["target"], "file:///abs/z.h");
  // Offered as a capability; no links in a document rfpp does not handle.
  EXPECT_EQ(session.initialized["result"]["capabilities"]["documentLinkProvider"], Json({{"resolveProvider", false}}));
  EXPECT_EQ(session.result("textDocument/documentLink", whole("file:///w/none.rf")), Json::array());
}

TEST(LanguageServer, DiagnosticsAtTheMessagesPlaces) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> ranges;
    std::vector<int> severities;
  };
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

TEST(LanguageServer, EditsApplyInOrderAndCountInTheClientsUnits) {
  Session session;
  session.open("int f()\n{\n    /* \xF0\x9F\x98\x80 */ a\n.a x;.\n}\n");
  const auto change = [&](int version, Json changes) {
    session.notify("textDocument/didChange", {{"textDocument", {{"uri", "file:///w/a.rf"}, {"version", version}}},
                                              {"contentChanges", std::move(changes)}});
  };
  // After the emoji (2 units), " a" is replaced by " a a", then a line is
  // added before the header.
  change(2, Json::array({{{"range", {{"start", {{"line", 2}, {"character", 12}}},
                                     {"end", {{"line", 2}, {"character", 14}}}}},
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

TEST(LanguageServer, ClosingADocumentEmptiesItsList) {
  Session session;
  session.open("int f()\n{\n");
  EXPECT_EQ(session.diagnostics()["diagnostics"].size(), 1u);
  session.notify("textDocument/didClose", whole());
  EXPECT_TRUE(session.diagnostics()["diagnostics"].empty());
  EXPECT_TRUE(session.result("textDocument/definition", at(0, 0)).is_null());
}

TEST(LanguageServer, CxxFunctionsLeaveMemberNamesAlone) {
  const std::string text = "int f(S v)\n{\n    v.begin();\n    begin\n.begin\n    return 1;\n.\n}\n";
  Session dialect;
  dialect.open(text);
  EXPECT_FALSE(dialect.result("textDocument/definition", at(2, 7)).is_null());
  Session cxx(Json::object(), {{"cxxFunctions", true}});
  cxx.open(text);
  EXPECT_TRUE(cxx.result("textDocument/definition", at(2, 7)).is_null());
  EXPECT_EQ(span(cxx.result("textDocument/definition", at(3, 7))["range"]), "4:1-4:6");
}

TEST(LanguageServer, OtherDocumentsGetNoDiagnostics) {
  Session session;
  session.notify("textDocument/didOpen", {{"textDocument",
                                           {{"uri", "file:///w/a.cc"}, {"languageId", "cpp"}, {"version", 1},
                                            {"text", "int f()\n{\n"}}}});
  EXPECT_TRUE(session.diagnostics("file:///w/a.cc").is_null());
}

TEST(LanguageServer, ASaveAsksForACheckWhoseDiagnosticsJoinRfppsOwn) {
  Session session(Json::object(), {{"compileCommand", "clang++ -std=c++17"}});
  const std::string uri = "file:///w/my%20prog.rf";
  session.open("int main()\n{\n    a\n.a\n    int n = \"x\";\n.\n.b ;.\n}\n", uri);
  session.notify("textDocument/didSave", whole(uri));
  std::vector<CheckRequest> checks = session.server.take_checks();
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_EQ(checks[0].command.arguments.front(), "clang++");
  EXPECT_EQ(checks[0].translation.rfind("#line 1 \"/w/my prog.rf\"\n", 0), 0u);
  // A later save's check replaces this one: its output is dropped.
  session.notify("textDocument/didSave", whole(uri));
  const std::vector<CheckRequest> again = session.server.take_checks();
  ASSERT_EQ(again.size(), 1u);
  session.server.receive_check_output({checks[0].ticket, "/w/my prog.rf:1:1: error: old\n", true});
  session.server.receive_check_output({again[0].ticket, "/w/my prog.rf:5:13: error: no int\n", true});
  const Json diagnostics = session.diagnostics(uri)["diagnostics"];
  ASSERT_EQ(diagnostics.size(), 2u);
  EXPECT_EQ(diagnostics[0]["source"], "rfpp");  // the unused .b
  EXPECT_EQ(diagnostics[1]["source"], "compiler");
  EXPECT_EQ(diagnostics[1]["message"], "no int");
  EXPECT_EQ(span(diagnostics[1]["range"]), "4:12-4:13");
  // A change moves the saved text's places: the compiler's diagnostics go
  // until the next save, and a check of the text before the change counts
  // for nothing.
  session.notify("textDocument/didSave", whole(uri));
  const std::vector<CheckRequest> third = session.server.take_checks();
  session.notify("textDocument/didChange", {{"textDocument", {{"uri", uri}, {"version", 2}}},
                                            {"contentChanges", Json::array({{{"range", {{"start", {{"line", 0}, {"character", 0}}},
                                                                                       {"end", {{"line", 0}, {"character", 0}}}}},
                                                                             {"text", "\n"}}})}});
  EXPECT_EQ(session.diagnostics(uri)["diagnostics"].size(), 1u);
  session.server.receive_check_output({third[0].ticket, "/w/my prog.rf:5:13: error: no int\n", true});
  EXPECT_EQ(session.diagnostics(uri)["diagnostics"].size(), 1u);
  // Another scheme than file: nothing to check.
  session.open("int main()\n{\n}\n", "untitled:1");
  session.notify("textDocument/didSave", whole("untitled:1"));
  EXPECT_TRUE(session.server.take_checks().empty());
}

// Two uses of `bump`, whose body uses the local variable `count`.
const char* const cxx_program =
    "int main()\n"                  // 0
    "{\n"                           // 1
    "    int count = 0;\n"          // 2
    "    bump\n"                    // 3
    "    bump\n"                    // 4
    "    return count;\n"           // 5
    ".bump\n"                       // 6
    "    count += 1;\n"             // 7
    ".\n"                           // 8
    "}\n";                          // 9

// A range of the generated text as JSON, from offsets.
Json generated_range(const GeneratedDocument& generated, std::size_t begin, std::size_t end) {
  const auto at = [&](std::size_t offset) {
    const TextPosition p = position_of_offset(generated.text(), generated.lines(), offset, PositionEncoding::utf8);
    return Json{{"line", p.line}, {"character", p.character}};
  };
  return {{"start", at(begin)}, {"end", at(end)}};
}

TEST(LanguageServer, ClangdSeesTheTranslationAndAnswersAboutItsCxx) {
  Session session;
  session.open(cxx_program, "file:///w/prog.rf");
  session.start_clangd();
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
  const TextPosition asked = position_of_offset(text, generated->lines(), first_count + 2, PositionEncoding::utf8);
  EXPECT_EQ(sent[0]["params"]["position"]["line"], asked.line);
  EXPECT_EQ(sent[0]["params"]["position"]["character"], asked.character);
  EXPECT_TRUE(session.answer_to(41).is_null());  // not answered before clangd

  // clangd's references: the declaration, both expansions of the body (one
  // place of the .rf file), one in the #line directive's text (nowhere),
  // and one in a header (kept).
  const std::size_t second_count = text.find("count += 1", first_count + 1);
  const Json references = Json::array(
      {{{"uri", "file:///w/prog.cc"}, {"range", generated_range(*generated, text.find("count"), text.find("count") + 5)}},
       {{"uri", "file:///w/prog.cc"}, {"range", generated_range(*generated, first_count, first_count + 5)}},
       {{"uri", "file:///w/prog.cc"}, {"range", generated_range(*generated, second_count, second_count + 5)}},
       {{"uri", "file:///w/prog.cc"}, {"range", generated_range(*generated, 0, 5)}},
       {{"uri", "file:///usr/include/x.h"}, {"range", generated_range(*generated, 0, 5)}}});
  session.from_clangd({{"jsonrpc", "2.0"}, {"id", sent[0]["id"]}, {"result", references}});
  const Json answer = session.answer_to(41);
  ASSERT_FALSE(answer.is_null());
  EXPECT_EQ(spans_of(answer["result"]), (std::vector<std::string>{"2:8-2:13", "7:4-7:9", "0:0-0:5"}));
  EXPECT_EQ(answer["result"][0]["uri"], "file:///w/prog.rf");
  EXPECT_EQ(answer["result"][2]["uri"], "file:///usr/include/x.h");

  // A refinement's name stays with rfpp.
  session.ask(42, "textDocument/definition", at(3, 5, "file:///w/prog.rf"));
  EXPECT_TRUE(session.to_clangd().empty());
  EXPECT_EQ(span(session.answer_to(42)["result"]["range"]), "6:1-6:5");

  // Completion: clangd's items, their edits mapped, and rfpp's names.
  session.ask(43, "textDocument/completion", at(7, 6, "file:///w/prog.rf"));
  sent = session.to_clangd();
  ASSERT_EQ(sent.size(), 1u);
  const Json items = Json::array(
      {{{"label", "count"}, {"textEdit", {{"range", generated_range(*generated, first_count, first_count + 2)}, {"newText", "count"}}}},
       {{"label", "nowhere"}, {"textEdit", {{"range", generated_range(*generated, 0, 2)}, {"newText", "nowhere"}}}}});
  session.from_clangd({{"jsonrpc", "2.0"}, {"id", sent[0]["id"]}, {"result", {{"isIncomplete", false}, {"items", items}}}});
  const Json completion = session.answer_to(43)["result"];
  ASSERT_EQ(completion["items"].size(), 3u);
  EXPECT_EQ(span(completion["items"][0]["textEdit"]["range"]), "7:4-7:6");
  EXPECT_FALSE(completion["items"][1].contains("textEdit"));
  EXPECT_EQ(completion["items"][1]["insertText"], "nowhere");
  EXPECT_EQ(completion["items"][2]["label"], "bump");

  // Diagnostics of the current translation join rfpp's, once for both
  // expansions; those of an earlier one are dropped.
  const Json diagnostic = {{"range", generated_range(*generated, first_count, first_count + 5)},
                           {"severity", 1}, {"message", "made up"}};
  Json second = diagnostic;
  second["range"] = generated_range(*generated, second_count, second_count + 5);
  session.from_clangd({{"jsonrpc", "2.0"}, {"method", "textDocument/publishDiagnostics"},
                       {"params", {{"uri", "file:///w/prog.cc"}, {"version", 0}, {"diagnostics", Json::array({diagnostic})}}}});
  EXPECT_TRUE(session.diagnostics("file:///w/prog.rf")["diagnostics"].empty());
  session.from_clangd({{"jsonrpc", "2.0"}, {"method", "textDocument/publishDiagnostics"},
                       {"params", {{"uri", "file:///w/prog.cc"}, {"version", 1}, {"diagnostics", Json::array({diagnostic, second})}}}});
  const Json published = session.diagnostics("file:///w/prog.rf")["diagnostics"];
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(published[0]["source"], "clangd");
  EXPECT_EQ(span(published[0]["range"]), "7:4-7:9");
}

TEST(LanguageServer, ClangdCompilesWithTheClientsCommandWhenNoDatabaseGivesOne) {
  Session session(Json::object(), {{"compileCommand", "g++ -std=c++20 -DLEVEL=2"}});
  session.open(cxx_program, "file:///w/prog.rf");
  session.start_clangd();
  const std::vector<Json> sent = session.to_clangd();
  ASSERT_EQ(sent.size(), 3u);
  ASSERT_EQ(sent[1]["method"], "workspace/didChangeConfiguration");
  EXPECT_EQ(sent[1]["params"]["settings"]["compilationDatabaseChanges"]["/w/prog.cc"],
            (Json{{"workingDirectory", "/w"},
                  {"compilationCommand", {"g++", "-std=c++20", "-DLEVEL=2", "-I", "/w", "/w/prog.cc"}}}));
  EXPECT_EQ(sent[2]["method"], "textDocument/didOpen");
}

TEST(LanguageServer, ClangdNamesTheTranslationAsItLikes) {
  // A folder with a ':' in it, which clangd writes unescaped.
  Session session;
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
  session.from_clangd({{"jsonrpc", "2.0"}, {"id", sent[0]["id"]},
                       {"result", {{{"uri", "file:///w/a:b/prog.cc"},
                                    {"range", generated_range(*generated, declaration, declaration + 5)}}}}});
  const Json answer = session.answer_to(5)["result"];
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(answer[0]["uri"], "file:///w/a%3Ab/prog.rf");
  EXPECT_EQ(span(answer[0]["range"]), "2:8-2:13");
}

TEST(LanguageServer, AnAnswerAboutAChangedTextIsNotMapped) {
  Session session;
  session.open(cxx_program, "file:///w/prog.rf");
  session.start_clangd();
  session.to_clangd();
  session.ask(5, "textDocument/definition", at(7, 6, "file:///w/prog.rf"));
  const std::vector<Json> sent = session.to_clangd();
  ASSERT_EQ(sent.size(), 1u);
  session.notify("textDocument/didChange",
                 {{"textDocument", {{"uri", "file:///w/prog.rf"}, {"version", 2}}},
                  {"contentChanges", Json::array({{{"range", {{"start", {{"line", 0}, {"character", 0}}},
                                                             {"end", {{"line", 0}, {"character", 0}}}}},
                                                   {"text", "// one\n// two\n"}}})}});
  const auto generated = GeneratedDocument::translate(cxx_program, FunctionBodies::dialect, "/w/prog.rf", 1 << 20);
  const std::size_t declaration = std::string(generated->text()).find("count");
  session.from_clangd({{"jsonrpc", "2.0"}, {"id", sent[0]["id"]},
                       {"result", {{{"uri", "file:///w/prog.cc"},
                                    {"range", generated_range(*generated, declaration, declaration + 5)}}}}});
  EXPECT_TRUE(session.answer_to(5)["result"].is_null());
}

TEST(LanguageServer, ACancelledOrLateRequestIsAnsweredWithoutClangd) {
  Session session;
  session.open(cxx_program, "file:///w/prog.rf");
  session.start_clangd();
  session.to_clangd();
  session.ask(5, "textDocument/hover", at(7, 6, "file:///w/prog.rf"));
  const Json asked = session.to_clangd().at(0);
  session.notify("$/cancelRequest", {{"id", 5}});
  EXPECT_EQ(session.answer_to(5)["error"]["code"], -32800);
  const std::vector<Json> cancelled = session.to_clangd();
  ASSERT_EQ(cancelled.size(), 1u);
  EXPECT_EQ(cancelled[0]["method"], "$/cancelRequest");
  EXPECT_EQ(cancelled[0]["params"]["id"], asked["id"]);
  // clangd's answer after that is dropped.
  session.from_clangd({{"jsonrpc", "2.0"}, {"id", asked["id"]}, {"result", nullptr}});

  session.ask(6, "textDocument/completion", at(7, 6, "file:///w/prog.rf"));
  EXPECT_TRUE(session.server.waiting_for_clangd());
  session.server.tick(session.now);
  EXPECT_TRUE(session.answer_to(6).is_null());
  session.server.tick(session.now + std::chrono::seconds(11));
  EXPECT_EQ(session.answer_to(6)["result"]["items"][0]["label"], "bump");
  EXPECT_FALSE(session.server.waiting_for_clangd());
}

TEST(LanguageServer, RequestsWaitingForClangdAreAnsweredWhenItStops) {
  Session session;
  session.open(cxx_program, "file:///w/prog.rf");
  session.start_clangd();
  session.to_clangd();
  session.ask(7, "textDocument/hover", at(7, 6, "file:///w/prog.rf"));
  session.ask(8, "textDocument/completion", at(7, 6, "file:///w/prog.rf"));
  EXPECT_EQ(session.to_clangd().size(), 2u);
  session.server.clangd_stopped(session.now);
  EXPECT_TRUE(session.answer_to(7)["result"].is_null());
  EXPECT_EQ(session.answer_to(8)["result"]["items"][0]["label"], "bump");
  // Without clangd, rfpp answers at once.
  EXPECT_TRUE(session.result("textDocument/hover", at(7, 6, "file:///w/prog.rf")).is_null());
  // Started again, it gets the document again.
  session.start_clangd();
  const std::vector<Json> sent = session.to_clangd();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1]["method"], "textDocument/didOpen");
}

TEST(LanguageServer, ClangdAnswersOfAnyShapeAreTakenOrDropped) {
  Session session;
  session.open(cxx_program, "file:///w/prog.rf");
  session.start_clangd();
  session.to_clangd();
  const char* const methods[] = {"textDocument/hover", "textDocument/definition", "textDocument/completion",
                                 "textDocument/documentHighlight", "textDocument/signatureHelp"};
  const Json odd_results[] = {nullptr, 3, "x", Json::array({1, nullptr, {{"uri", 5}}}),
                              {{"range", {{"start", {{"line", -4}, {"character", 1e9}}}, {"end", "x"}}}},
                              {{"items", {{{"textEdit", {{"range", 1}}}}}}}};
  int id = 100;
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

TEST(LanguageServer, ExitStatusSaysWhetherShutdownCameFirst) {
  Session polite;
  polite.request("shutdown", nullptr);
  polite.notify("exit", nullptr);
  EXPECT_TRUE(polite.server.exited());
  EXPECT_EQ(polite.server.exit_status(), 0);
  Session abrupt;
  abrupt.notify("exit", nullptr);
  EXPECT_EQ(abrupt.server.exit_status(), 1);
}

}  // namespace
}  // namespace rfpp

namespace rfpp {
namespace {

// Whether the last messages to the client include diagnostics for `uri`.
bool published(Session& session, const std::string& uri = "file:///w/a.rf") {
  bool found = false;
  for (const std::string& body : session.server.take_outgoing()) {
    const Json message = Json::parse(body);
    found = found || (message.value("method", "") == "textDocument/publishDiagnostics" && message["params"]["uri"] == uri);
  }
  return found;
}

TEST(LanguageServerTiming, DiagnosticsWaitForAQuietMomentOrTheLongestWait) {
  using std::chrono::milliseconds;
  Session session;
  session.open("int main()\n{\n}\n");
  ASSERT_EQ(session.server.next_wakeup(), session.now + LanguageServer::quiet_time);
  session.server.tick(session.now + milliseconds{7});
  EXPECT_FALSE(published(session));
  session.server.tick(session.now + milliseconds{8});
  EXPECT_TRUE(published(session));
  EXPECT_EQ(session.server.next_wakeup(), std::nullopt);

  // A client that types without a pause still sees diagnostics once the
  // first change has waited the longest.
  const Clock::time_point first = session.now;
  for (int i = 0; i < 30; ++i) {
    session.now = first + milliseconds{5 * i};
    session.notify("textDocument/didChange", {{"textDocument", {{"uri", "file:///w/a.rf"}, {"version", i + 2}}},
                                              {"contentChanges", Json::array({{{"text", "int main()\n{\n}\n"}}})}});
    session.server.tick(session.now);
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
  session.to_clangd();
  session.notify("textDocument/didChange", {{"textDocument", {{"uri", "file:///w/prog.rf"}, {"version", 2}}},
                                            {"contentChanges", Json::array({{{"text", cxx_program}}})}});
  EXPECT_EQ(session.server.next_wakeup(), session.now + LanguageServer::quiet_time);
  session.server.tick(session.now + milliseconds{299});
  EXPECT_TRUE(session.to_clangd().empty());
  EXPECT_EQ(session.server.next_wakeup(), session.now + LanguageServer::clangd_quiet_time);
  session.server.tick(session.now + milliseconds{300});
  const std::vector<Json> sent = session.to_clangd();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["method"], "textDocument/didChange");
  EXPECT_EQ(session.server.next_wakeup(), std::nullopt);
}

TEST(LanguageServerTiming, ClangdIsGivenUpAfterThreeEndsWithinAMinute) {
  using std::chrono::seconds;
  Session session;
  ASSERT_FALSE(session.server.clangd_command().empty());
  session.server.clangd_started();
  session.server.clangd_stopped(session.now);
  session.server.clangd_started();
  session.server.clangd_stopped(session.now + seconds{40});
  // Two ends, then a third more than a minute after the first: started again.
  session.server.clangd_started();
  session.server.clangd_stopped(session.now + seconds{61});
  EXPECT_FALSE(session.server.clangd_command().empty());
  session.server.clangd_started();
  session.server.clangd_stopped(session.now + seconds{62});
  EXPECT_TRUE(session.server.clangd_command().empty());
  // One that cannot start at all is not tried again either.
  Session without;
  without.server.clangd_failed_to_start();
  EXPECT_TRUE(without.server.clangd_command().empty());
}

TEST(LanguageServerTiming, ARequestWaitsForAStartingClangdWithinItsPatience) {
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
  EXPECT_EQ(session.server.next_wakeup(), session.now + ClangdBridge::patience);
  // Cancelled while waiting: answered so, never asked.
  session.notify("$/cancelRequest", {{"id", 6}});
  EXPECT_EQ(session.answer_to(6)["error"]["code"], -32800);
  // clangd ready: the document first, then the questions that waited.
  session.now += seconds{3};
  session.from_clangd({{"jsonrpc", "2.0"}, {"id", 0}, {"result", {{"capabilities", Json::object()}}}});
  const std::vector<Json> sent = session.to_clangd();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[1]["method"], "textDocument/didOpen");
  EXPECT_EQ(sent[2]["method"], "textDocument/hover");
  EXPECT_EQ(sent[3]["method"], "textDocument/completion");
  session.from_clangd({{"jsonrpc", "2.0"}, {"id", sent[2]["id"]},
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
  stuck.server.tick(stuck.now + ClangdBridge::patience - seconds{1});
  EXPECT_TRUE(stuck.answer_to(9).is_null());
  stuck.server.tick(stuck.now + ClangdBridge::patience);
  EXPECT_TRUE(stuck.answer_to(9)["result"].is_null());
  EXPECT_FALSE(stuck.server.waiting_for_clangd());
}

}  // namespace
}  // namespace rfpp
