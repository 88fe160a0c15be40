#include "source/scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "source/line_table.h"
#include "source/source_model.h"
#include "support/refinement_lines.h"
#include "util/result.h"

namespace rfpp {
namespace {

class Scanner : public testing::Test {
 protected:
  Result<SourceModel> scanned{SourceModel{}};
  LineTable table;  // the model's lines

  Status scan(const std::string& text) {
    scanned = scan_text(text);
    list_the_lines();
    return scanned.status;
  }
  void list_the_lines() { table = list_lines(scanned.value.text); }

  void expect_scans(const std::string& text) {
    const Status result = scan(text);
    ASSERT_FALSE(result.failed) << result.message;
  }

  const SourceModel& model() const { return scanned.value; }
  const std::vector<Refinement>& refinements() const { return model().refinements; }
  Index refinement_count() const { return static_cast<Index>(refinements().size()); }
  Index source_line_count() const { return table.count(); }
  std::string_view line_text(Index line) const { return table.text(line); }
  std::string_view name(const Refinement& r) const { return model().name_of(r); }

  // The mask of a line as a text of '0' and '1'.
  std::string mask_of(Index line) const {
    std::string bits;
    for (std::size_t at = table.begin(line); at < table.end(line); ++at) {
      bits += model().is_masked(at) ? '1' : '0';
    }
    return bits;
  }

  std::string body_of(const Refinement& r) const {
    std::string body;
    const RefinementLines l = lines_of(table, r);
    for (Index line = l.start_line; line <= l.end_line; ++line) {
      const std::string_view text = line_text(line);
      const Index from = line == l.start_line ? l.start_column : 0;
      const Index to = line == l.end_line ? l.end_column : static_cast<Index>(text.size());
      if (to > from) body += text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    }
    return body;
  }

  std::vector<int> in_refinement_flags() const {
    std::vector<int> flags;
    for (Index line = 0; line < table.count(); ++line) flags.push_back(in_definition(model(), table, line) ? 1 : 0);
    return flags;
  }

  struct Definition {
    std::string name;
    Index start_line, start_column, end_line, end_column;
    std::string body;
  };

  std::vector<Definition> definitions() const {
    std::vector<Definition> found;
    for (const Refinement& r : refinements()) {
      const RefinementLines l = lines_of(table, r);
      found.push_back({std::string(name(r)), l.start_line, l.start_column, l.end_line, l.end_column, body_of(r)});
    }
    return found;
  }

  void expect_definitions(const std::string& text, const std::vector<Definition>& expected) {
    expect_scans(text);
    const std::vector<Definition> found = definitions();
    ASSERT_EQ(found.size(), expected.size()) << text;
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].name, expected[i].name) << text;
      EXPECT_EQ(found[i].start_line, expected[i].start_line) << text;
      EXPECT_EQ(found[i].start_column, expected[i].start_column) << text;
      EXPECT_EQ(found[i].end_line, expected[i].end_line) << text;
      EXPECT_EQ(found[i].end_column, expected[i].end_column) << text;
      EXPECT_EQ(found[i].body, expected[i].body) << text;
    }
  }
};

TEST_F(Scanner, WorkedExample) {
  expect_scans(
      "int total(int n)\n"
      "{\n"
      "int sum;\n"
      "initialise\n"
      "accumulate\n"
      "return sum;\n"
      ".initialise\n"
      "sum = 0;\n"
      "if (n < 0) n = 0;\n"
      ".\n"
      ".accumulate for (int i = 1; i <= n; i++) sum += i; .\n"
      "}\n");
  EXPECT_EQ(source_line_count(), 13);
  EXPECT_EQ(in_refinement_flags(), (std::vector<int>{0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0}));
  ASSERT_EQ(refinement_count(), 2);
  const Refinement& initialise = refinements()[0];
  EXPECT_EQ(name(initialise), "initialise");
  EXPECT_EQ(lines_of(table, initialise).start_line, 7);
  EXPECT_EQ(lines_of(table, initialise).start_column, 0);
  EXPECT_EQ(lines_of(table, initialise).end_line, 8);
  EXPECT_EQ(lines_of(table, initialise).end_column, 17);
  EXPECT_EQ(lines_of(table, initialise).function_start_line, 1);
  EXPECT_EQ(lines_of(table, initialise).function_end_line, 11);
  EXPECT_EQ(body_of(initialise), "sum = 0;\nif (n < 0) n = 0;");
  const Refinement& accumulate = refinements()[1];
  EXPECT_EQ(name(accumulate), "accumulate");
  EXPECT_EQ(lines_of(table, accumulate).start_line, 10);
  EXPECT_EQ(lines_of(table, accumulate).start_column, 12);
  EXPECT_EQ(lines_of(table, accumulate).end_line, 10);
  EXPECT_EQ(lines_of(table, accumulate).end_column, 50);
  EXPECT_EQ(lines_of(table, accumulate).function_start_line, 1);
  EXPECT_EQ(lines_of(table, accumulate).function_end_line, 11);
  EXPECT_EQ(body_of(accumulate), "for (int i = 1; i <= n; i++) sum += i;");
  EXPECT_EQ(line_text(12), "");
}

TEST_F(Scanner, Masks) {
  struct Case {
    const char* text;
    const char* mask;  // of line 0
  };
  const Case cases[] = {
      {"x = 'a'; // c\n", "00001110011111"},
      {"s = \"a{b\";\n", "00001111100"},
      {"a /* b */ c\n", "001111111000"},
      {"c = '\"'; d\n", "00001110000"},       // a double quote inside a character constant
      {"s = \"/* //\";\n", "0000111111100"},  // comment openers inside a literal
      {"// a /* b\n", "1111111111"},
      // Escapes: a backslash escapes the next character, whatever it is.
      {"\"a\\\"b\" x\n", "111111000"},
      {"\"a\\\\\" x\n", "11111000"},
      {"\"a\\\\\\\"b\" x\n", "11111111000"},
      {"'\\'' x\n", "1111000"},
      // Comment delimiters as C++ reads them.
      {"/*/ x */ y\n", "11111111000"},
      {"/* a *//* b */\n", "111111111111110"},
      {"/* a *//b\n", "1111111000"},
      {"/* a */*p\n", "1111111000"},
      {"a\rb\n", "0000"},
      // A literal ends at a newline that no backslash escapes; the newline
      // is code.
      {"#error doesn't\n", "000000000000110"},
      {"s = \"abc\n", "000011110"},
      {"c = 'x\\\n'; d\n", "00001111"},  // an escaped newline continues it
  };
  for (const Case& c : cases) {
    const Status result = scan(c.text);
    ASSERT_FALSE(result.failed) << c.text << ": " << result.message;
    EXPECT_EQ(mask_of(0), c.mask) << c.text;
  }
}

TEST_F(Scanner, Errors) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"int f()\n{\nx;\n.a\ny;\n}\n", "error : 5 : unexpected end of function\n"},
      {"int a;\n/* open\n\n", "error : 4 : EOF (1) inside comment, oh boy\n"},
      {"f() {\n\"abc", "error : 2 : EOF (1) inside string, depp\n"},
      {"f() {\n'a", "error : 2 : EOF (1) inside char constant, hahaha\n"},
      {"f() {\n// c", "error : 2 : EOF (1) inside comment, forget it\n"},
      {"f() {\n/* c\n", "error : 3 : EOF (1) inside comment, oh boy\n"},
      {"f()\n\n{\nx;\n", "error : 5 : '}' (2) missing, start to search it, haha\n"},
      {"f() {\n.a\nx;\n", "error : 4 : '}' (0) missing, start to search it, haha\n"},
      {"int x; // last line", "error : 1 : EOF (0) inside comment, forget it\n"},
      {"\"a\\\"", "error : 1 : EOF (0) inside string, depp\n"},
      {"f() {\n.a x; }\n", "error : 1 : unexpected end of function\n"},
      {"f() {\n.a}", "error : 2 : '}' (0) missing, start to search it, haha\n"},
  };
  for (const Case& c : cases) {
    const Status result = scan(c.text);
    EXPECT_TRUE(result.failed) << c.text;
    EXPECT_EQ(result.message, c.message) << c.text;
  }
}

// Text a compiler skips (#if 0 prose, #error) may hold an apostrophe: the
// character constant it opens ends with its line, and the structure after
// it is read as usual.
TEST_F(Scanner, LiteralsEndAtTheirLinesEnd) {
  expect_definitions(
      "#if 0\n"
      "This doesn't work.\n"
      "#endif\n"
      "int f() {\n"
      "  a\n"
      ".a x = 'it's.\n"  // the newline after the open constant ends the definition
      ".b y = \"q.\n"
      "}\n",
      {{"a", 5, 3, 5, 12, "x = 'it's"}, {"b", 6, 3, 6, 9, "y = \"q"}});
  // A '.' after such a line begins a header; an open literal on a file's
  // last line is still an error.
  expect_definitions("f() {\n'\n.a x;.\n}\n", {{"a", 2, 3, 2, 5, "x;"}});
  EXPECT_EQ(scan("f() {\nx = 'a;\n}\n'b").message, "error : 4 : EOF (3) inside char constant, hahaha\n");
}

TEST_F(Scanner, EmptyFileAndFinalLines) {
  expect_scans("");
  EXPECT_EQ(source_line_count(), 1);
  EXPECT_EQ(line_text(0), "");
  EXPECT_EQ(refinement_count(), 0);

  expect_scans("a\nb");
  ASSERT_EQ(source_line_count(), 2);
  EXPECT_EQ(line_text(1), "b");

  expect_scans("a\n");
  ASSERT_EQ(source_line_count(), 2);
  EXPECT_EQ(line_text(1), "");
}

TEST_F(Scanner, Headers) {
  // Leading spaces are skipped; a tab ends an empty name.
  expect_definitions("f() {\n.   name x;.\n}\n", {{"name", 1, 9, 1, 11, "x;"}});
  expect_definitions("f() {\n.\tname x;.\n}\n", {{"", 1, 2, 1, 9, "name x;"}});
  expect_definitions("f() {\n.sum s = a + b; .\n}\n", {{"sum", 1, 5, 1, 15, "s = a + b;"}});
  // A lone '.' starts and at once ends a definition with an empty name.
  expect_definitions("f() {\nx;\n.\n}\n", {{"", 3, 0, 1, 2, ""}});
  // A name that ends in '.' ends its definition at once; the lines after are code.
  expect_definitions("f() {\nx;\n.foo.\ny;\n}\n", {{"foo.", 3, 0, 2, 4, ""}});
  EXPECT_EQ(in_refinement_flags(), (std::vector<int>{0, 0, 1, 0, 0, 0}));
  // Punctuation belongs to the name.
  expect_definitions("f() {\n.a{b} x;.\n}\n", {{"a{b}", 1, 6, 1, 8, "x;"}});
  // A name followed by a blank and the newline: the body starts on that newline.
  expect_definitions("f() {\n.a \nx;\n.\n}\n", {{"a", 1, 3, 2, 2, "\nx;"}});
  // While a definition is open, a '.' at the start of a line is body text.
  expect_definitions("f() {\n.a\n.b\n.\n}\n", {{"a", 2, 0, 2, 2, ".b"}});
}

TEST_F(Scanner, DefinitionEnds) {
  // The closing '.' must be the last non-blank character of its line.
  expect_definitions("f() {\n.a\nx = 1; . y = 2;\n.\n}\n", {{"a", 2, 0, 2, 15, "x = 1; . y = 2;"}});
  // A tab after the closing '.' prevents the end; one before it is content.
  expect_definitions("f() {\n.a\nx;.\t\n.\n}\n", {{"a", 2, 0, 2, 4, "x;.\t"}});
  expect_definitions("f() {\n.a\nx;\t.\n}\n", {{"a", 2, 0, 2, 3, "x;\t"}});
  // Dots after the body's last character are not part of it.
  expect_definitions("f() {\n.a x; . ..\n}\n", {{"a", 1, 3, 1, 5, "x;"}});
  // Tracked through comments: the body ends inside the comment, before its '.'.
  expect_definitions("f() {\n.a\nx; // c.\n\n}\n", {{"a", 2, 0, 2, 7, "x; // c"}});
  // A '.' ending a line inside a block comment or a string ends nothing.
  expect_definitions("f() {\n.a\n/* c.\n*/ x;\n.\n}\n", {{"a", 2, 0, 3, 5, "/* c.\n*/ x;"}});
  expect_definitions("f() {\n.a\ns = \"a.\\\nb\";\n.\n}\n", {{"a", 2, 0, 3, 3, "s = \"a.\\\nb\";"}});
}

TEST_F(Scanner, FunctionBodies) {
  struct Case {
    const char* text;
    std::size_t definitions;
  };
  const Case cases[] = {
      {"f()\t{\n.a x;.\n}\n", 0},
      {"f() const {\n.a x;.\n}\n", 0},
      {"f() /* c */ {\n.a x;.\n}\n", 0},
      {"f()\n{\n.a x;.\n}\n", 1},
      {"f() throw() {\n.a x;.\n}\n", 1},
      {"{\n.a x;.\n}\n", 0},
      {".a x;.\n", 0},
      // An unmatched '}' first: the next body closes at once.
      {"}\nf() {\n.a x;.\n}\n", 0},
  };
  for (const Case& c : cases) {
    expect_scans(c.text);
    EXPECT_EQ(refinements().size(), c.definitions) << c.text;
  }
  // Outside function bodies a '.' at the start of a line is ordinary text.
  expect_scans(".a x;.\n");
  EXPECT_EQ(in_refinement_flags(), (std::vector<int>{0, 0}));
}

// With C++'s function bodies, the code before '{' decides, comments counted
// as blanks; each body ends at its own '}'.
TEST_F(Scanner, CxxFunctionHeads) {
  struct Case {
    const char* head;  // the text before " {"
    bool opens;
  };
  const Case cases[] = {
      {"int f()", true},
      {"int f()\t", true},
      {"int f()\n", true},
      {"int f() /* c */", true},
      {"int f() // c\n", true},
      {"int f()\v\f", true},
      {"int f() const", true},
      {"int f()const", true},
      {"int f() const & noexcept", true},
      {"int f() &&", true},
      {"int f() const&&", true},
      {"int f() override", true},
      {"int f() final override", true},
      {"auto f() mutable -> int", true},
      {"auto f() -> std::vector<int>", true},
      {"auto f() const -> std::map<int, std::string*> &", true},
      {"auto f() noexcept /* c */ -> /* d */ int", true},
      {"auto f() ->", true},
      {"auto l = [](int x)", true},
      {"A::A(int x) : a(x)", true},
      {"int f() constexpr", true},
      {"int f() consteval volatile", true},
      // A function-try-block, and its handler, which follows a closed body.
      {"int parse(const char* s) try", true},
      {"int f() const try", true},
      {"int f() try {\n}\ncatch (...)", true},
      {"int f() tries", false},
      // Names as compilers read them: with '$' and letters outside ASCII.
      {"auto f() -> Ma\xc3\x9f", true},
      {"auto f() -> $T", true},
      // Near misses.
      {"struct A : B<int>", false},
      {"int a[] =", false},
      {"int f() constant", false},
      {"int f() consts", false},
      {"int f() noexcept(true) x", false},
      {"int f() - > int", false},
      {"int f() -> decltype(x) y", false},
      {"int f() -> int = 0;", false},
      {"int f() \")\"", false},
      {"int f() ')'", false},
      {"int f() /* ) */ x", false},
      {"s = \"f()\"", false},
      {"namespace n", false},
      {"int f(); x", false},
      {"int f() \r", false},
  };
  for (const Case& c : cases) {
    const std::string text = std::string(c.head) + " {\n.a x;.\n}\n";
    scanned = scan_text(text, FunctionBodies::cxx);
    ASSERT_FALSE(scanned.failed()) << c.head;
    EXPECT_EQ(refinements().size(), c.opens ? 1u : 0u) << c.head;
  }
}

TEST_F(Scanner, CxxFunctionBodiesEndAtTheirOwnBrace) {
  const std::string text =
      "namespace n {\n"                        // 0
      "struct S : B<int> {\n"                  // 1
      "  int f() const noexcept override {\n"  // 2
      "    if (x) { check }\n"                 // 3
      ".check y;.\n"                           // 4
      "  }\n"                                  // 5
      "  int g() & {\n"                        // 6
      "    check\n"                            // 7
      ".check z;.\n"                           // 8
      "  }\n"                                  // 9
      "};\n"                                   // 10
      "}\n";                                   // 11
  scanned = scan_text(text, FunctionBodies::cxx);
  ASSERT_FALSE(scanned.failed()) << scanned.status.message;
  list_the_lines();
  ASSERT_EQ(refinement_count(), 2);
  EXPECT_EQ(lines_of(table, refinements()[0]).function_start_line, 2);
  EXPECT_EQ(lines_of(table, refinements()[0]).function_end_line, 5);
  EXPECT_EQ(lines_of(table, refinements()[1]).function_start_line, 6);
  EXPECT_EQ(lines_of(table, refinements()[1]).function_end_line, 9);
  // The dialect's own rule: the first '{' right after ')' is the if's, and
  // that body lasts to the end of the namespace.
  expect_scans(text);
  ASSERT_EQ(refinement_count(), 2);
  for (const Refinement& r : refinements()) {
    EXPECT_EQ(lines_of(table, r).function_start_line, 3);
    EXPECT_EQ(lines_of(table, r).function_end_line, 11);
  }

  // A body opened below depth 0 still ends at its own '}'.
  scanned = scan_text("}\nf() {\n.a x;.\n}\n", FunctionBodies::cxx);
  ASSERT_FALSE(scanned.failed());
  list_the_lines();
  ASSERT_EQ(refinement_count(), 1);
  EXPECT_EQ(lines_of(table, refinements()[0]).function_end_line, 3);
  // The errors keep their texts and numbers.
  EXPECT_EQ(scan_text("f() {\n.a x\n}\n", FunctionBodies::cxx).status.message,
            "error : 2 : unexpected end of function\n");
  EXPECT_EQ(scan_text("namespace n {\nf() {\n", FunctionBodies::cxx).status.message,
            "error : 3 : '}' (1) missing, start to search it, haha\n");
}

TEST_F(Scanner, ClassBodyIsOneFunctionBody) {
  expect_scans(
      "struct S {\n"   // 0
      "  int f() {\n"  // 1
      "    a;\n"       // 2
      ".a x;.\n"       // 3
      "  }\n"          // 4
      "  int g() {\n"  // 5
      "    b;\n"       // 6
      ".b y;.\n"       // 7
      "  }\n"          // 8
      "};\n");         // 9
  ASSERT_EQ(refinement_count(), 2);
  for (const Refinement& r : refinements()) {
    EXPECT_EQ(lines_of(table, r).function_start_line, 1);
    EXPECT_EQ(lines_of(table, r).function_end_line, 9);
  }
}

TEST_F(Scanner, FunctionsSharingALine) {
  expect_scans("f() {\n.a x;.\n} g() {\n.a y;.\n}\n");
  ASSERT_EQ(refinement_count(), 2);
  EXPECT_EQ(lines_of(table, refinements()[0]).function_start_line, 0);
  EXPECT_EQ(lines_of(table, refinements()[0]).function_end_line, 2);
  EXPECT_EQ(lines_of(table, refinements()[1]).function_start_line, 2);
  EXPECT_EQ(lines_of(table, refinements()[1]).function_end_line, 4);
}

TEST_F(Scanner, CarriageReturnsBeforeNewlinesAreDropped) {
  expect_scans("f()\r\n{\r\n.a\r\nx;\r\n.\r\n}\r\n");
  ASSERT_EQ(refinement_count(), 1);
  EXPECT_EQ(body_of(refinements()[0]), "x;");
  EXPECT_EQ(line_text(3), "x;\n");
  // Any other carriage return is an ordinary character.
  expect_scans("a\r\rb\r");
  EXPECT_EQ(line_text(0), "a\r\rb\r");
}

TEST_F(Scanner, NulBytesAreOrdinaryCharacters) {
  const std::string text("f() {\n.a x\0y;.\n\"\0\"\n}\n", 21);
  expect_scans(text);
  EXPECT_EQ(source_line_count(), 5);
  EXPECT_EQ(line_text(1), std::string_view(".a x\0y;.\n", 9));
  EXPECT_EQ(mask_of(2), "1110");
  ASSERT_EQ(refinement_count(), 1);
  EXPECT_EQ(body_of(refinements()[0]), std::string("x\0y;", 4));
}

TEST_F(Scanner, ByteOf255IsOrdinary) {
  expect_scans("f() {\n.a \xff;.\n}\n");
  ASSERT_EQ(refinement_count(), 1);
  EXPECT_EQ(body_of(refinements()[0]), "\xff;");
}

TEST_F(Scanner, LongLinesAndManyLines) {
  const std::string long_line(100000, 'x');
  expect_scans("f() {\n.a " + long_line + ".\n}\n");
  ASSERT_EQ(refinement_count(), 1);
  EXPECT_EQ(body_of(refinements()[0]), long_line);
  const std::string long_name(10000, 'n');
  expect_scans("f() {\n." + long_name + " x;.\n}\n");
  ASSERT_EQ(refinement_count(), 1);
  EXPECT_EQ(name(refinements()[0]), long_name);

  std::string many = "int f()\n{\n";
  for (int i = 0; i < 20000; ++i) many += ".r" + std::to_string(i) + " x;.\n";
  many += "}\n";
  expect_scans(many);
  EXPECT_EQ(source_line_count(), 20004);
  ASSERT_EQ(refinement_count(), 20000);
  EXPECT_EQ(name(refinements()[19999]), "r19999");
  EXPECT_EQ(lines_of(table, refinements()[19999]).start_line, 20001);
  EXPECT_EQ(lines_of(table, refinements()[19999]).function_end_line, 20002);
}

TEST_F(Scanner, DigitSeparators) {
  struct Case {
    const char* text;
    const char* mask;
  };
  const Case cases[] = {
      {"x = 1'000'000;\n", "000000000000000"},
      {"x = 0x1'F;\n", "00000000000"},
      {"x = 0b1010'1010;\n", "00000000000000000"},
      {"x = 3.141'59;\n", "00000000000000"},
      {"x = .5'0;\n", "0000000000"},
      {"x = 1e1'0;\n", "00000000000"},
      {"x = 1'0 + 'a';\n", "000000000011100"},
      {"c = u8'a';\n", "00000011100"},
      {"c = L'a';\n", "0000011100"},
      {"c = u'a', U'b';\n", "0000011100011100"},
      {"c = x'a';\n", "0000011100"},
      {"c = a.b'a';\n", "000000011100"},
      // A name may hold '$' and letters outside ASCII, so these quotes open
      // literals.
      {"c = $1'a';\n", "00000011100"},
      {"c = \xc3\xa9"
       "0'a';\n",
       "000000011100"},
  };
  for (const Case& c : cases) {
    const Status result = scan(c.text);
    ASSERT_FALSE(result.failed) << c.text << ": " << result.message;
    EXPECT_EQ(mask_of(0), c.mask) << c.text;
  }
  // A separator does not hide what follows it on the line.
  expect_definitions("f() {\n.a n = 1'000; .\n}\n", {{"a", 1, 3, 1, 13, "n = 1'000;"}});
}

TEST_F(Scanner, RawStringLiterals) {
  struct Case {
    const char* text;
    const char* mask;
  };
  const Case cases[] = {
      {"s = R\"(say \"hi\" {)\";\n", "000001111111111111100"},
      {"s = R\"x(a)\" )x\";\n", "00000111111111100"},
      {"s = u8R\"(a)\";\n", "00000001111100"},
      {"s = uR\"(a)\" LR\"(b)\" UR\"(c)\";\n", "00000011111000111110001111100"},
      {"s = R\"(// /* ')\";\n", "000001111111111100"},
      {"s = R\"(\\)\";\n", "000001111100"},
      // Only the prefixes open a raw string: here the literal is "(a)".
      {"s = xR\"(a)\";\n", "0000001111100"},
  };
  for (const Case& c : cases) {
    const Status result = scan(c.text);
    ASSERT_FALSE(result.failed) << c.text << ": " << result.message;
    EXPECT_EQ(mask_of(0), c.mask) << c.text;
  }
}

TEST_F(Scanner, RawStringsSpanLinesAndHideStructure) {
  expect_scans(
      "int f()\n"              // 0
      "{\n"                    // 1
      "  s = R\"d(\n"          // 2
      ".notaheader }\n"        // 3
      "a )\" quote\n"          // 4
      ")d\";\n"                // 5
      ".a t = R\"(b}.)\";.\n"  // 6
      "}\n");                  // 7
  EXPECT_EQ(mask_of(3), "11111111111111");
  EXPECT_EQ(mask_of(5), "11100");
  ASSERT_EQ(refinement_count(), 1);
  EXPECT_EQ(name(refinements()[0]), "a");
  EXPECT_EQ(body_of(refinements()[0]), "t = R\"(b}.)\";");
  EXPECT_EQ(lines_of(table, refinements()[0]).function_end_line, 7);

  const Status open = scan("f() {\nx;\ns = R\"(abc\n\n");
  EXPECT_EQ(open.message, "error : 5 : EOF (2) inside string, depp\n");
  const Status no_parenthesis = scan("s = R\"abc");
  EXPECT_EQ(no_parenthesis.message, "error : 1 : EOF (0) inside string, depp\n");
}

}  // namespace
}  // namespace rfpp
