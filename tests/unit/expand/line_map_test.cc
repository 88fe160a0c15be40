/*
 * Checks the table that ties each line of expanded text to the source line it came from, and the
 * lookup that reads it. Most tests expand a small source and compare the whole table, written out
 * as text; one drives the writer by hand with chosen pieces of source. Table entries count lines
 * from 0, while the lookup takes and returns lines counted from 1.
 */
#include "expand/line_map.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "source/line_table.h"
#include "source/scanner.h"
#include "support/expand_text.h"

namespace rfpp {
namespace {

// The entries of the line map that the expansion of `text` leaves.
LineMap map_of(const std::string& text) {
  const ExpandedText expanded = expand_text(text);
  // Not an ASSERT, which needs a function that returns void; after a failure the map is still
  // returned.
  EXPECT_FALSE(expanded.status.failed) << expanded.status.message;
  return expanded.map;
}

std::string entries_of(const LineMap& map) {
  std::string entries;
  for (std::size_t k = 0; k < map.source_lines.size(); ++k) {
    entries += '{';
    entries += std::to_string(k);
    entries += ',';
    entries += std::to_string(map.source_lines[k]);
    entries += '}';
  }
  return entries;
}

TEST(LineMap, WorkedExample) {
  const LineMap map = map_of(
      "int main()\n"
      "{\n"
      "    init;\n"
      "    return 0;\n"
      ".init\n"
      "    a = 1;\n"
      "    b = 2;\n"
      ".\n"
      "}\n");
  EXPECT_EQ(entries_of(map), "{0,0}{1,1}{2,2}{3,6}{4,3}{5,8}");
  struct Case {
    Index n;
    Index expected;
  };
  // For n = 4, entry 3 holds 6 and the result is 7. Past the six entries the last one answers, 8 +
  // 1 = 9, and below 1 the result is 1. At the lowest Index, n - 1 would overflow.
  const Case cases[] = {
      {1, 1},
      {2, 2},
      {3, 3},
      {4, 7},
      {5, 4},
      {6, 9},
      {7, 9},
      {1000, 9},
      {0, 1},
      {-5, 1},
      {std::numeric_limits<Index>::max(), 9},
      {std::numeric_limits<Index>::min(), 1},
  };
  for (const Case& c : cases) EXPECT_EQ(map_output_line(map, c.n), c.expected) << c.n;
}

TEST(LineMap, EmptyOutputMapsEverythingToLineOne) {
  const LineMap map = map_of("");
  EXPECT_EQ(entries_of(map), "{0,0}");
  EXPECT_EQ(map_output_line(map, 1), 1);
  EXPECT_EQ(map_output_line(map, 5), 1);
}

TEST(LineMap, SourceWithoutDefinitionsMapsLineToLine) {
  const LineMap map = map_of("a\n\nb\nc\n");
  EXPECT_EQ(entries_of(map), "{0,0}{1,1}{2,2}{3,3}");  // the empty line has its own entry
  for (Index n = 1; n <= 4; ++n) EXPECT_EQ(map_output_line(map, n), n);
  EXPECT_EQ(map_output_line(map, 9), 4);
}

TEST(LineMap, EntriesOpenWithTheCharacterAfterANewline) {
  // Lines 4 and 5, then 7 to 9, then 12 of this source are copied.
  const Result<SourceModel> scanned = scan_text("z\nz\nz\nz\na\n\xff\nz\nb\nc\n\nz\nz\nd\n");
  ASSERT_FALSE(scanned.failed());
  const LineTable lines = list_lines(scanned.value.text);
  OutputBuffer out;
  LineMap map;
  LineMapOutput output(scanned.value, lines, out, map);
  output.copy(4, lines.begin(4), lines.begin(5) + 1, true);  // the 255 byte is never taken for a newline
  output.copy(7, lines.begin(7), lines.begin(10), true);
  output.marker("m");
  output.copy(12, lines.begin(12), lines.begin(12) + 1, true);
  output.finish();
  EXPECT_EQ(out.memory,
            "a\n\xff"
            "b\nc\n\n /* m */ d");
  EXPECT_EQ(entries_of(map), "{0,0}{1,5}{2,8}{3,9}{4,12}");
}

}  // namespace
}  // namespace rfpp
