#include "compile/positions.h"

#include <gtest/gtest.h>

#include <string>

#include "compile/diagnostics.h"
#include "expand/translate.h"

namespace rfpp {
namespace {

TEST(CompilerColumnUnit, ClangCountsBytesAndGccDisplayColumns) {
  struct Case {
    std::string compiler;
    std::vector<std::string> options;
    bool bytes;
    std::size_t tab_stop;
  };
  const Case cases[] = {
      {"g++", {}, false, 8},
      {"c++", {}, false, 8},  // whatever it is: taken for g++
      {"clang++", {}, true, 8},
      {"ccache clang++", {}, true, 8},
      {"clang++ -std=c++17", {}, true, 8},
      {"/usr/bin/clang++-14", {}, true, 8},
      {"/opt/clang/bin/g++", {}, false, 8},  // only a word's file name counts
      {"g++", {"-ftabstop=4"}, false, 4},
      {"g++", {"-ftabstop=x"}, false, 8},
      {"g++", {"-fdiagnostics-column-unit=byte"}, true, 8},
  };
  for (const Case& c : cases) {
    const ColumnUnit unit = compiler_column_unit(c.compiler, c.options);
    EXPECT_EQ(unit.bytes, c.bytes) << c.compiler;
    if (!unit.bytes) {
      EXPECT_EQ(unit.tab_stop, c.tab_stop) << c.compiler;
    }
  }
}

// Generated lines and columns turned back into the source's.
TEST(PositionMap, NamesTheSourceCharacterThere) {
  const std::string source =
      "int main()\n"       // 1
      "{\n"                // 2
      "    add x = 1;\n"   // 3: the use, then text after it
      ".add total += 1\n"  // 4
      ".\n"                // 5
      "}\n";               // 6
  const Translation translation = translate(source, {FunctionBodies::dialect, false, "", true});
  ASSERT_EQ(translation.text, "int main()\n{\n     /* add */ total += 1 x = 1;\n}\n");
  const LineTable source_lines = list_lines(source);
  const PositionMap positions(source, source_lines, translation.text, translation.source_map, ColumnUnit{});
  struct Case {
    Index line;
    Index column;
    Index source_line;
    Index source_column;
  };
  const Case cases[] = {
      {1, 5, 1, 5},    // copied unchanged
      {3, 16, 4, 6},   // 'total', in the body
      {3, 25, 4, 15},  // the body's last character
      {3, 26, 3, 8},   // the blank after the use
      {3, 27, 3, 9},   // 'x'
      {3, 8, 3, 5},    // on the marker: the use's first character
      {3, 99, 3, 15},  // past the end of the line
  };
  for (const Case& c : cases) {
    const std::optional<SourcePosition> place = positions.source_position(c.line, c.column);
    ASSERT_TRUE(place.has_value()) << c.line << ":" << c.column;
    EXPECT_EQ(place->line, c.source_line) << c.line << ":" << c.column;
    EXPECT_EQ(place->column, c.source_column) << c.line << ":" << c.column;
  }
  EXPECT_FALSE(positions.source_position(9, 1).has_value());
  // In the filter: a line without a column keeps the line map's rule.
  LineMap map;
  map.source_lines = {0, 1, 2, 5};
  EXPECT_EQ(rewrite_diagnostic_line("prog.cc:3:16: error: e\n", map, &positions), "prog.rf:4:6: error: e\n\n");
  EXPECT_EQ(rewrite_diagnostic_line("prog.cc:3: error: e\n", map, &positions), "prog.rf:3: error: e\n\n");
  EXPECT_EQ(rewrite_diagnostic_line("prog.cc:3:16 error\n", map, &positions), "prog.rf:3:16 error\n\n");
  EXPECT_TRUE(may_name_generated_column("x\nprog.cc:3:16: e\n"));
  EXPECT_FALSE(may_name_generated_column("prog.cc:3: e\nprog.cc: x:1:\n"));
}

}  // namespace
}  // namespace rfpp
