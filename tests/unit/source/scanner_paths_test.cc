// The scanner passes over runs of characters that cannot change its state in
// bulk. These tests pit that path against examining every character, which
// follows the rules one step at a time, on inputs dense in the characters the
// rules care about.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "source/scanner.h"
#include "source/source_model.h"
#include "support/model_snapshot.h"

namespace rfpp {
namespace {

void expect_same_scan(const std::string& text) {
  const ModelSnapshot fast = snapshot_model(scan_text(text));
  const ModelSnapshot plain = snapshot_model(scan_text_one_by_one(text));
  EXPECT_TRUE(same_scan(fast, plain)) << testing::PrintToString(text) << "\nfast:  "
                                      << fast.result.message << testing::PrintToString(fast.definitions)
                                      << "\nplain: " << plain.result.message
                                      << testing::PrintToString(plain.definitions);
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
  };
  for (const char* input : inputs) expect_same_scan(input);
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

}  // namespace
}  // namespace rfpp
