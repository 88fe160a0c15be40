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

namespace rfpp {
namespace {

struct Snapshot {
  StageResult result;
  std::vector<std::uint64_t> lines;
  std::vector<std::uint64_t> mask;
  std::vector<std::string> definitions;
};

Snapshot snapshot(const StageResult& result) {
  Snapshot s{result, {}, source_mask, {}};
  for (const SourceLine& line : source_lines) s.lines.push_back(line.begin * 2 + line.in_refinement);
  for (const Refinement& r : refinements) {
    s.definitions.push_back(std::string(r.name) + " " + std::to_string(r.start_line) + ":" +
                            std::to_string(r.start_column) + "-" + std::to_string(r.end_line) +
                            ":" + std::to_string(r.end_column) + " in " +
                            std::to_string(r.function_start_line) + "-" +
                            std::to_string(r.function_end_line));
  }
  return s;
}

void expect_same_scan(const std::string& text) {
  const Snapshot fast = snapshot(scan_text(text));
  const Snapshot plain = snapshot(scan_text_one_by_one(text));
  ASSERT_EQ(fast.result.failed, plain.result.failed) << testing::PrintToString(text);
  EXPECT_EQ(fast.result.message, plain.result.message) << testing::PrintToString(text);
  if (fast.result.failed) return;  // a failed scan's model is never used
  EXPECT_EQ(fast.lines, plain.lines) << testing::PrintToString(text);
  EXPECT_EQ(fast.mask, plain.mask) << testing::PrintToString(text);
  EXPECT_EQ(fast.definitions, plain.definitions) << testing::PrintToString(text);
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
