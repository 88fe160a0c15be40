#include "expand/line_map.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "expand/writer.h"
#include "source/scanner.h"

namespace rfpp {
namespace {

void expand(const std::string& text) {
  ASSERT_FALSE(scan_text(text).failed);
  output_file = OutputFile{};
  ASSERT_FALSE(expand_source().failed);
}

std::string map_entries() {
  std::string entries;
  for (std::size_t k = 0; k < line_map.size(); ++k) {
    entries += "{" + std::to_string(k) + "," + std::to_string(line_map[k]) + "}";
  }
  return entries;
}

TEST(LineMap, WorkedExample) {
  expand(
      "int main()\n"
      "{\n"
      "    init;\n"
      "    return 0;\n"
      ".init\n"
      "    a = 1;\n"
      "    b = 2;\n"
      ".\n"
      "}\n");
  EXPECT_EQ(map_entries(), "{0,0}{1,1}{2,2}{3,6}{4,3}{5,8}");
  struct Case {
    Index n;
    Index expected;
  };
  const Case cases[] = {
      {1, 1}, {2, 2}, {3, 3}, {4, 7}, {5, 4}, {6, 9}, {7, 9}, {1000, 9}, {0, 1}, {-5, 1},
      {std::numeric_limits<Index>::max(), 9}, {std::numeric_limits<Index>::min(), 1},
  };
  for (const Case& c : cases) EXPECT_EQ(map_output_line(c.n), c.expected) << c.n;
}

TEST(LineMap, EmptyOutputMapsEverythingToLineOne) {
  expand("");
  EXPECT_EQ(map_entries(), "{0,0}");
  EXPECT_EQ(map_output_line(1), 1);
  EXPECT_EQ(map_output_line(5), 1);
}

TEST(LineMap, SourceWithoutDefinitionsMapsLineToLine) {
  expand("a\n\nb\nc\n");
  EXPECT_EQ(map_entries(), "{0,0}{1,1}{2,2}{3,3}");  // the empty line has its own entry
  for (Index n = 1; n <= 4; ++n) EXPECT_EQ(map_output_line(n), n);
  EXPECT_EQ(map_output_line(9), 4);
}

TEST(LineMap, EntriesOpenWithTheCharacterAfterANewline) {
  output_file = OutputFile{};
  reset_line_map();
  emit_char(4, 'a');
  emit_char(5, '\n');
  emit_char(6, '\xff');  // never taken for a newline
  emit_source_text(7, 9, "b\nc\n\n");  // lines 7, 8 and 9 of the source
  emit_unmapped(" /* m */ ");
  emit_source_text(12, 12, "d");
  flush_output();
  EXPECT_EQ(output_file.buffer, "a\n\xff" "b\nc\n\n /* m */ d");
  EXPECT_EQ(map_entries(), "{0,0}{1,6}{2,8}{3,9}{4,12}");
}

}  // namespace
}  // namespace rfpp
