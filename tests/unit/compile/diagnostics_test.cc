/*
 * Checks how compiler messages that name a generated .cc file are turned into messages about the
 * .rf source, with line numbers taken through a LineMap. The tests go from one line, to a whole
 * captured text with the compiler's status, to a DiagnosticFilter fed in pieces. The last must
 * print the same bytes as filtering the whole text at once.
 */
#include "compile/diagnostics.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "expand/line_map.h"

namespace rfpp {
namespace {

class RewriteDiagnosticLine : public testing::Test {
 protected:
  // Output lines 1..4 come from source lines 10, 20, 30, 40 (numbered from 1).
  LineMap map{{9, 19, 29, 39}};
};

TEST_F(RewriteDiagnosticLine, Rules) {
  struct Case {
    std::string line;
    std::string printed;
  };
  // A line whose number is mapped gains an empty line after it, while one with only its file name
  // changed does not. Numbers outside the map are clamped: 0 gives the first entry (10), and 99 or
  // a run of 200 digits gives the last (40), so reading the number must survive overflow.
  const Case cases[] = {
      {"prog.cc:2: some message\n", "prog.rf:20: some message\n\n"},
      {"prog.cc:2:5: some message\n", "prog.rf:20:5: some message\n\n"},
      {"prog.cc: In function main\n", "prog.rf: In function main\n"},
      {"In file included from prog.cc:3:\n", "In file included from prog.rf:30:\n\n"},
      {"util.cc:4: some message\n", "util.rf:40: some message\n\n"},
      {"prog.cc:: some message\n", "prog.rf:: some message\n"},
      {"prog.cc:2", "prog.rf:20\n"},
      {"ld: some message\n", "ld: some message\n"},
      {"obj.o: some message\n", "obj.o: some message\n"},
      {"d:\\work\\prog.cc:2: some message\n", "d:\\work\\prog.cc:2: some message\n"},
      {"prog.CC:2: some message\n", "prog.CC:2: some message\n"},
      {"no colon at all\n", "no colon at all\n"},
      {"\n", "\n"},
      {"prog.cc:0: x\n", "prog.rf:10: x\n\n"},
      {"prog.cc:99: x\n", "prog.rf:40: x\n\n"},
      {"prog.cc:2abc\n", "prog.rf:20abc\n\n"},
      {".cc:2: x\n", ".rf:20: x\n\n"},
      {"prog.cc:" + std::string(200, '9') + ": x\n", "prog.rf:40: x\n\n"},
      {"dir/my prog.cc:3: x\n", "dir/my prog.rf:30: x\n\n"},
      // The source named with its extension: the name read, not "deep.rf.rf".
      {"deep.rf.cc:3:25: x\n", "deep.rf:30:25: x\n\n"},
      {"deep.rf.cc: In function f\n", "deep.rf: In function f\n"},
      {"In file included from sub/deep.rf.cc:2:\n", "In file included from sub/deep.rf:20:\n\n"},
      {".rf.cc:2: x\n", ".rf:20: x\n\n"},
      {"rf.cc:2: x\n", "rf.rf:20: x\n\n"},
      {"deep.RF.cc:2: x\n", "deep.RF.rf:20: x\n\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(rewrite_diagnostic_line(c.line, map), c.printed) << c.line;
}

// The second text has a run of 3000 letters before its first colon, so the prog.cc:3 further along
// is left as it is.
TEST_F(RewriteDiagnosticLine, LongLinesStayWhole) {
  const std::string tail(5000, 'x');
  EXPECT_EQ(rewrite_diagnostic_line("prog.cc:3: " + tail + "\n", map), "prog.rf:30: " + tail + "\n\n");
  const std::string plain = std::string(3000, 'a') + ": prog.cc:3:\n";
  EXPECT_EQ(rewrite_diagnostic_line(plain, map), plain);
}

// The map is wanted only when the captured text names a .cc file with a
// colon after it; every line the filter maps does.
TEST(FilterDiagnostics, RewritesEveryLineAndSetsTheStatus) {
  struct Case {
    std::string captured;
    int compiler_status;
    bool map_wanted;
    std::string printed;
    int status;
  };
  // The statuses are in the form wait() reports: 1 << 8 is an exit with status 1, a bare 9 is
  // death by signal 9. Printed text alone makes the result 1 even when the compiler succeeded; 0
  // needs both empty text and status 0.
  const Case cases[] = {
      {"", 0, false, "", 0},
      {"", 1 << 8, false, "1, COMPILER, 'c++' failed with exit status 1 and printed nothing\n", 1},
      {"", 9, false, "1, COMPILER, 'c++' was killed by signal 9 and printed nothing\n", 1},
      {"warning: no file named\n", 0, false, "warning: no file named\n", 1},
      {"ld: prog.o: undefined reference\n", 1 << 8, false, "ld: prog.o: undefined reference\n", 1},
      {"prog.cc: In function 'int main()':\n", 0, true, "prog.rf: In function 'int main()':\n", 1},
      {"x\nprog.cc:2:5: error: e\n", 1 << 8, true, "x\nprog.rf:20:5: error: e\n\n", 1},
      {"In file included from prog.cc:3:\n", 1 << 8, true, "In file included from prog.rf:30:\n\n", 1},
  };
  LineMap map;
  map.source_lines = {9, 19, 29, 39};
  for (const Case& c : cases) {
    EXPECT_EQ(may_name_generated_file(c.captured), c.map_wanted) << c.captured;
    const FilteredDiagnostics filtered = filter_diagnostics(c.captured, map, "c++", c.compiler_status);
    EXPECT_EQ(filtered.printed, c.printed) << c.captured;
    EXPECT_EQ(filtered.status, c.status) << c.captured;
  }
}

TEST(DiagnosticFilter, ALongLineIsMappedAtItsStartAndGainsItsNewlineAfterItsLastPiece) {
  LineMap map;
  // The last argument of line() tells whether the piece continues the line before it. So
  // "prog.cc:9" stays unmapped though it opens a piece, and the extra newline waits for the piece
  // that ends the line.
  DiagnosticFilter filter("g++", 0);
  std::string printed;
  printed += filter.line("prog.cc:1: note: abc", map, nullptr, false);
  printed += filter.line("def", map, nullptr, true);
  printed += filter.line("prog.cc:9\n", map, nullptr, true);
  printed += filter.line("other\n", map, nullptr, false);
  printed += filter.line("prog.cc:2: x", map, nullptr, false);
  // The last piece has no newline, so what is still owed for its line comes from finish(), whose
  // text must be appended after that of the line() calls.
  const FilteredDiagnostics filtered = filter.finish();
  printed += filtered.printed;
  // As the whole text filtered at once: the same bytes.
  const FilteredDiagnostics whole =
      filter_diagnostics("prog.cc:1: note: abcdefprog.cc:9\nother\nprog.cc:2: x", map, "g++", 0);
  EXPECT_EQ(printed, whole.printed);
  EXPECT_EQ(filtered.status, 1);
}

}  // namespace
}  // namespace rfpp
