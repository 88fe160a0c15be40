#include "expand/line_map.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "support/expand_text.h"

namespace rfpp {
namespace {

// The entries of the line map that the expansion of `text` leaves.
LineMap map_of(const std::string& text) {
  const ExpandedText expanded = expand_text(text);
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
  const Case cases[] = {
      {1, 1}, {2, 2}, {3, 3}, {4, 7}, {5, 4}, {6, 9}, {7, 9}, {1000, 9}, {0, 1}, {-5, 1},
      {std::numeric_limits<Index>::max(), 9}, {std::numeric_limits<Index>::min(), 1},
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
  OutputBuffer out;
  LineMap map;
  emit_source_text(out, map, 4, 5, "a\n\xff");  // the 255 byte is never taken for a newline
  emit_source_text(out, map, 7, 9, "b\nc\n\n");  // lines 7, 8 and 9 of the source
  emit_marker(out, "m");
  emit_source_text(out, map, 12, 12, "d");
  emit_source_text(out, map, 13, 13, "");
  flush(out);
  EXPECT_EQ(out.memory, "a\n\xff" "b\nc\n\n /* m */ d");
  EXPECT_EQ(entries_of(map), "{0,0}{1,5}{2,8}{3,9}{4,12}");
}

}  // namespace
}  // namespace rfpp
