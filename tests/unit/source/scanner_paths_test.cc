// The scanner looks at 64 characters at a time and stops only at those that
// can change its state. These tests pit that path against examining every
// character, which follows the rules one step at a time, on inputs dense in
// the characters the rules care about, and placed across block boundaries.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "driver/block_kernels.h"
#include "source/scanner.h"
#include "source/source_model.h"
#include "support/model_snapshot.h"

namespace rfpp {
namespace {

// Returns whether the text scanned without error. The fast path runs with
// the portable block kernels and with the widest ones the processor has.
bool expect_same_scan(const std::string& text) {
  use_portable_block_kernels(true);
  const ModelSnapshot portable = snapshot_model(scan_text(text));
  use_portable_block_kernels(false);
  const ModelSnapshot fast = snapshot_model(scan_text(text));
  EXPECT_TRUE(same_scan(portable, fast)) << testing::PrintToString(text);
  const ModelSnapshot plain = snapshot_model(scan_text_one_by_one(text));
  EXPECT_TRUE(same_scan(fast, plain)) << testing::PrintToString(text) << "\nfast:  "
                                      << fast.result.message << testing::PrintToString(fast.definitions)
                                      << "\nplain: " << plain.result.message
                                      << testing::PrintToString(plain.definitions);
  return !plain.result.failed;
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
      // Left to the one-by-one scan: a brace that closes nothing, a brace in
      // a definition's name.
      "}\nf() {\n  a\n.a x;.\n}\n",
      "f() {\n.a{ x;.\n}\n}\n",
      "f() {\n.a} x;.\n}\n",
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
      expect_same_scan(std::string(shift, ' ') + input);
      expect_same_scan("/*" + std::string(shift, '.') + "*/" + input);
    }
  }
}

TEST(ScannerPaths, AgreeOnRandomInputs) {
  // Pieces the rules react to, mixed with runs of ordinary text and blanks.
  const std::vector<std::string> pieces = {
      "f() {", "{",  "}",   "(",  ")",   "\n", "\n.", ".",   " ",   "  ",  "\t",  "/",  "*",
      "//",    "/*", "*/",  "\"", "'",   "\\", "R\"(", ")\"", "R\"x(", ")x\"", "1'0", "u8'",
      "abc",   "x;", "a b", ".a ", "\n.a\n", "\r\n", std::string(1, '\0'), "\xff", "...",
      "x. .\n", "y .", ". \n", "\n.b c"};
  std::mt19937 random(20261215);
  for (int round = 0; round < 4000; ++round) {
    // Most inputs open a function body, where definitions are recognised.
    std::string text = round % 4 == 0 ? "" : "g() {\n";
    const int length = static_cast<int>(random() % 40);
    for (int i = 0; i < length; ++i) text += pieces[random() % pieces.size()];
    expect_same_scan(text);
    if (HasFailure()) return;
  }
}

TEST(ScannerPaths, AgreeOnLongRandomInputs) {
  // Many blocks of text that scan without error: function bodies of
  // definitions, uses, closed comments and literals, which may run across a
  // block's end, with comments between the bodies.
  const std::vector<std::string> pieces = {
      "\n.a x;", " .\n", "\n.b\n", "y\n", "/* c\n */", "/* . */", "// d\n", "// .\n",
      "\"s\\\"\\\n\"", "'x'", "'\\''", "R\"q(\n)\")q\"", "{ x }", "( )", "1'0",
      std::string(40, ' '), std::string(70, 'x'), "  .\n", "a b c ", "\n", ".c ", "\n. "};
  std::mt19937 random(1215);
  int scanned = 0;
  for (int round = 0; round < 500; ++round) {
    std::string text;
    for (int function = 0; function < 8; ++function) {
      text += function % 2 == 0 ? "/* { */ // }\n" : "";
      text += "g(int n) {\n";
      const int length = static_cast<int>(random() % 40);
      for (int i = 0; i < length; ++i) text += pieces[random() % pieces.size()];
      // A line of a single '.' ends any open definition, or is an empty one.
      text += "\n.\n}\n";
    }
    scanned += expect_same_scan(text) ? 1 : 0;
    if (HasFailure()) return;
  }
  EXPECT_GT(scanned, 400) << "the inputs should mostly be well formed, so that models are compared";
}

}  // namespace
}  // namespace rfpp
