#include "expand/translate.h"

#include <gtest/gtest.h>

#include <string>

namespace rfpp {
namespace {

// A translation runs on text held in memory and touches no file.
TEST(Translate, TextInTextOut) {
  const std::string source =
      "int main()\n"
      "{\n"
      "    int n = 0;\n"
      "    bump\n"
      "    return n;\n"
      ".bump n++;.\n"
      "}\n";
  const Translation plain = translate(source);
  ASSERT_FALSE(plain.status.failed) << plain.status.message;
  EXPECT_EQ(plain.text, "int main()\n{\n    int n = 0;\n     /* bump */ n++;\n    return n;\n}\n");
  EXPECT_TRUE(plain.source_map.spans.empty());  // not asked for

  const Translation directed = translate(source, {FunctionBodies::dialect, true, "dir/w.rf", true});
  ASSERT_FALSE(directed.status.failed);
  EXPECT_EQ(directed.text.rfind("#line 1 \"dir/w.rf\"\n", 0), 0u) << directed.text;
  // The body's "n++;" stands where the source has it: its 'n' maps to offset
  // 2 of the definition's line.
  const std::size_t body = source.find("n++");
  const std::vector<std::size_t> places = directed.source_map.to_generated(body);
  ASSERT_EQ(places.size(), 1u);
  EXPECT_EQ(directed.text.substr(places[0], 4), "n++;");
}

TEST(Translate, FailuresAreValues) {
  EXPECT_EQ(translate("f() {\n").status.message, "error : 2 : '}' (0) missing, start to search it, haha\n");
  EXPECT_EQ(translate("f() {\n.a x;.\n.a y;.\n}\n").status.message,
            "Refinement : 'a' (in lines 2, 1) multiply declared\n");
  EXPECT_EQ(translate("f() {\na\n.a b.\n.b a.\n}\n").status.message,
            "Refinement : 'a' (in line 2) used recursively: a -> b -> a\n");
  EXPECT_EQ(translate("f() {\n}\n", {FunctionBodies::cxx, false, "", false}).text, "f() {\n}\n");
}

}  // namespace
}  // namespace rfpp
