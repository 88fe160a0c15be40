// The scanner looks at 64 characters at a time and stops only at those that
// can change its state. These tests pit it against the reference scanner,
// which examines every character and follows the rules one step at a time,
// on inputs dense in the characters the rules care about, and placed across
// block boundaries.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "reference/one_by_one_scanner.h"
#include "source/scanner.h"
#include "support/model_snapshot.h"

namespace rfpp {
namespace {

// Returns whether the text scanned without error.
bool expect_same_scan(const std::string& text, FunctionBodies bodies = FunctionBodies::dialect) {
  const ModelSnapshot scanned = snapshot_model(scan_text(text, bodies));
  const ModelSnapshot reference = snapshot_model(scan_one_by_one(text, bodies));
  EXPECT_TRUE(same_scan(scanned, reference))
      << (bodies == FunctionBodies::cxx ? "C++ bodies: " : "") << testing::PrintToString(text)
      << "\nscanner:   " << scanned.status.message << testing::PrintToString(scanned.definitions)
      << "\nreference: " << reference.status.message << testing::PrintToString(reference.definitions);
  return !reference.status.failed;
}

TEST(ScannerPaths, AgreeOnHandPickedInputs) {
  const char* const inputs[] = {
      "int total(int n)\n{\nint sum;\ninitialise\n.initialise\nsum = 0;  . \n.\n}\n",
      "f() {\n.a x; // c.\n\n}\n",
      "f() {\n.a\n/* c. */ . .\n}\n",
      "f() {\n.a x   .  . \n.b \"s.\" .\n.c 'x'.\n}\n",
      "f() {\n.a R\"d(  ) )d\" .\n}\n",
      "/*/ */ // x\n f() {\n}",
      "f() {\n.a x;\t.\n.\n}\n",
      "}\nf() {\n.a x;.\n}\n",
      "f() {\n  x = 1'000 + u8'a';\n.a  y .\n}\n",
      "f()\n{\n\"abc\\\"  \\\\\" 'a\\'' .x\n.y\n}\n",
      // Braces that close nothing: a body opened at depth 0 or below ends
      // at the next character the rules look at.
      "}\nf() {\n  a\n.a x;.\n}\n",
      "}\nf() {/* c */\n}\n",
      "}\nf() {\"s\" x\n",
      "}\nf() {'a' x\n",
      "}\nf() {1'0\n",
      "}\nf() {{\n.a x;.\n}\n",
      "}}\nf() {}{ x\n.a y;.\n}\n",
      "}}\nf() {}) {\n.a y;.\n}\n",
      "}\nf() {\n",
      "}\nf() {",
      "}\n g() {\n.a\nx\n",
      // While every character stops the scan: comments and literals.
      "}}\nf() {\n// x",
      "}}\nf() {\n// x\ny }\n",
      "}}\nf() {\n/* x } */ y\n",
      "}}\nf() {\n\"a}\\\"\" 'b' R\"(})\" {\n.a x;.\n}\n",
      // Braces in a definition's name count.
      "f() {\n.a{ x;.\n}\n}\n",
      "f() {\n.a} x;.\n}\n",
      "f() {\n.a}.\n}\n",
      "f() {\n.a}. \n}\n",
      "f() {\n.a}.\n\n// c.\n\n}\n",
      "f() {\n.}}\tx\n.\n{\n.\n}\n",
      "f() {\n.a}}\n{x\n.\n",
      "f() {\n.a} x; // c.\n\n}\n",
      "f() {\n.a} x; // c.\n \n}\n",
      // End of file in a header, a raw string's delimiter, a literal.
      "f() {\n.abc",
      "f() {\n.",
      "f() {\n  s = R\"abc\n\n",
      "f() {\n  s = R\"a(bc)\"\n",
      "\"\\",
      "'",
      // Definitions ended by a dot in a comment, in a header's name, or by
      // the header's own dot.
      "f() {\n.a x; // c.\n  \n  y\n.b z // .\nw .\n}\n",
      "f() {\n.a. \n.b.\tx .\n.  \n. \t.\n.c.\n}\n",
      // Looked back over: blank lines and dots before a definition's end.
      "f() {\n.a\n\n  \n. . .\n.\n.\n.b x\n\n.\n}\n",
      "f() {\n.a\"x\n\\\ny\" .\n.b R\"q\n(\n)q\" .\n}\n",
  };
  for (const char* input : inputs) {
    // Every stop at every place in a block, and across the block's end.
    for (std::size_t shift = 0; shift <= 66; ++shift) {
      for (const FunctionBodies bodies : {FunctionBodies::dialect, FunctionBodies::cxx}) {
        expect_same_scan(std::string(shift, ' ') + input, bodies);
        expect_same_scan("/*" + std::string(shift, '.') + "*/" + input, bodies);
      }
    }
  }
}

TEST(ScannerPaths, AgreeOnRandomInputs) {
  // Pieces the rules react to, mixed with runs of ordinary text and blanks.
  const std::vector<std::string> pieces = {"f() {", "{", "}", "(", ")", "\n", "\n.", ".", " ", "  ", "\t", "/", "*",
                                           "//", "/*", "*/", "\"", "'", "\\", "R\"(", ")\"", "R\"x(", ")x\"", "1'0",
                                           "u8'", "abc", "x;", "a b", ".a ", "\n.a\n", "\r\n", std::string(1, '\0'),
                                           "\xff", "...", "x. .\n", "y .", ". \n", "\n.b c",
                                           // The parts of C++'s function heads, and near misses.
                                           ") const", "noexcept", "&&", "&", "->", "-", "override ", "int", "<x>",
                                           "::", "\v", "\f", "= {", "consts", "mutable", ",", ":"};
  std::mt19937 random(20261215);
  for (int round = 0; round < 8000; ++round) {
    // Most inputs open a function body, where definitions are recognised.
    std::string text = round % 4 == 0 ? "" : round % 3 == 0 ? "}\ng() {\n" : "g() {\n";
    const int length = static_cast<int>(random() % 40);
    for (int i = 0; i < length; ++i) text += pieces[random() % pieces.size()];
    expect_same_scan(text, round % 2 == 0 ? FunctionBodies::dialect : FunctionBodies::cxx);
    if (HasFailure()) return;
  }
}

TEST(ScannerPaths, AgreeWhereLinesAndDefinitionsAreDense) {
  // The tables of lines and definitions first make room for a line per 16
  // characters and a definition per 32, and grow when a text holds more.
  const auto repeat = [](std::string_view piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
  };
  const std::string inputs[] = {
      repeat("\n", 5000),
      "f() {\n" + repeat(".a.\n", 3000) + "}\n",
      "f() {\n" + repeat(".\n", 4000) + "}\n" + repeat("\n\n}", 700),
      repeat("f(){\n.\n}", 900),
  };
  for (const std::string& input : inputs) {
    for (const FunctionBodies bodies : {FunctionBodies::dialect, FunctionBodies::cxx}) {
      expect_same_scan(input, bodies);
    }
  }
}

TEST(ScannerPaths, AgreeOnLongRandomInputs) {
  // Many blocks of text that scan without error: function bodies of
  // definitions, uses, closed comments and literals, which may run across a
  // block's end, with comments between the bodies.
  const std::vector<std::string> pieces = {"\n.a x;",
                                           " .\n",
                                           "\n.b\n",
                                           "y\n",
                                           "/* c\n */",
                                           "/* . */",
                                           "// d\n",
                                           "// .\n",
                                           "\"s\\\"\\\n\"",
                                           "'x'",
                                           "'\\''",
                                           "R\"q(\n)\")q\"",
                                           "{ x }",
                                           "( )",
                                           "1'0",
                                           std::string(40, ' '),
                                           std::string(70, 'x'),
                                           "  .\n",
                                           "a b c ",
                                           "\n",
                                           ".c ",
                                           "\n. "};
  std::mt19937 random(1215);
  int scanned = 0;
  for (int round = 0; round < 500; ++round) {
    std::string text;
    for (int function = 0; function < 8; ++function) {
      text += function % 2 == 0 ? "/* { */ // }\n" : "";
      text +=
          function % 3 == 0 ? "struct A : B<int> {\n int g() const & noexcept {\n" : "g(int n) -> std::vector<int> {\n";
      const int length = static_cast<int>(random() % 40);
      for (int i = 0; i < length; ++i) text += pieces[random() % pieces.size()];
      // A line of a single '.' ends any open definition, or is an empty one.
      text += "\n.\n}\n";
    }
    scanned += expect_same_scan(text, round % 2 == 0 ? FunctionBodies::dialect : FunctionBodies::cxx) ? 1 : 0;
    if (HasFailure()) return;
  }
  EXPECT_GT(scanned, 400) << "the inputs should mostly be well formed, so that models are compared";
}

}  // namespace
}  // namespace rfpp
