#include "expand/expansion.h"
#include "expand/translate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "reference/plain_writer.h"
#include "source/scanner.h"
#include "support/expand_text.h"

namespace rfpp {
namespace {

std::string expand(const std::string& source) { return expand_or_fail(source); }

TEST(Writer, WorkedExample) {
  const std::string source =
      "int total;\n"
      "void reset(int n)\n"
      "{\n"
      "    clear_all;\n"
      "    n++; // clear_all\n"
      ".clear_all\n"
      "    total = 0;\n"
      "    bump;\n"
      ".\n"
      ".bump total++;.\n"
      "}\n";
  const ExpandedText expanded = expand_text(source);
  EXPECT_EQ(expanded.text,
            "int total;\n"
            "void reset(int n)\n"
            "{\n"
            "     /* clear_all */     total = 0;\n"
            "     /* bump */ total++;;;\n"
            "    n++; // clear_all\n"
            "}\n");
  std::string entries;
  for (const Index source_line : expanded.map.source_lines) entries += std::to_string(source_line) + " ";
  EXPECT_EQ(entries, "0 1 2 3 7 4 10 ");
}

TEST(Writer, Expansions) {
  struct Case {
    const char* name;
    const char* source;
    const char* output;
  };
  const Case cases[] = {
      {"no definitions", "int main() { return c == '}'; }\n// x\n\"a\"",
       "int main() { return c == '}'; }\n// x\n\"a\""},
      {"unused definition", "f() {\n.a x;.\n}\n", "f() {\n}\n"},
      {"masked uses", "f() {\n// a\n\"a\" 'a' /* a */\n.a x;.\n}\n", "f() {\n// a\n\"a\" 'a' /* a */\n}\n"},
      {"words containing the name", "f() {\ninit2 my_init 2init init\n.init x;.\n}\n",
       "f() {\ninit2 my_init 2init  /* init */ x;\n}\n"},
      // Compilers read '$' and letters outside ASCII as parts of a name.
      {"words with '$' and letters outside ASCII",
       "f() {\ncalc\xc3\xa9 a$b $a gr\xc3\xb6\xc3\x9f"
       "e\n.calc 1.\n.a 2.\n.gr\xc3\xb6\xc3\x9f"
       "e 3.\n}\n",
       "f() {\ncalc\xc3\xa9 a$b $a  /* gr\xc3\xb6\xc3\x9f"
       "e */ 3\n}\n"},
      // Words are told from names by how they begin, then by what follows.
      {"words beginning as a name", "f() {\nin ini initial init$ init\n.init x.\n}\n",
       "f() {\nin ini initial init$  /* init */ x\n}\n"},
      {"one-character name", "f() {\nx xy yx x1 x;\n.x 1.\n}\n", "f() {\n /* x */ 1 xy yx x1  /* x */ 1;\n}\n"},
      {"names beginning alike", "f() {\nabc abd ab abcd\n.abc 1.\n.abd 2.\n}\n",
       "f() {\n /* abc */ 1  /* abd */ 2 ab abcd\n}\n"},
      {"two uses on a line", "f() {\na+b;\n.a 1.\n.b 2.\n}\n", "f() {\n /* a */ 1+ /* b */ 2;\n}\n"},
      {"use at column 0", "f() {\na\n.a x;.\n}\n", "f() {\n /* a */ x;\n}\n"},
      {"empty body", "f() {\n(a);\n.a\n.\n}\n", "f() {\n( /* a */ );\n}\n"},
      {"name then blank then newline", "f() {\na;\n.a \nx;\n.\n}\n", "f() {\n /* a */ \nx;;\n}\n"},
      {"nested three deep", "f() {\na;\n.a [b].\n.b (c).\n.c x.\n}\n", "f() {\n /* a */ [ /* b */ ( /* c */ x)];\n}\n"},
      {"same name in two functions", "f() {\na;\n.a 1;.\n}\ng() {\na;\n.a 2;.\n}\na;\n",
       "f() {\n /* a */ 1;;\n}\ng() {\n /* a */ 2;;\n}\na;\n"},
      {"final line without newline", "f() {\na;\n.a x.\n}", "f() {\n /* a */ x;\n}"},
      {"unused cycle", "f() {\n.a b.\n.b a.\n}\n", "f() {\n}\n"},
      {"name that no word can equal", "f() {\na-b;\n.a-b x.\n}\n", "f() {\na-b;\n}\n"},
      {"raw string in a body", "f() {\na;\n.a s = R\"(a }\n.x)\";.\n}\n", "f() {\n /* a */ s = R\"(a }\n.x)\";;\n}\n"},
      // The text after a use whose body ends in a directive goes on a line
      // of its own; a carriage return alone ends a line for the compilers.
      {"body ending in a directive", "f() {\na x;\n.a\n#if 1\ny;\n#endif\n.\n}\n",
       "f() {\n /* a */ #if 1\ny;\n#endif\n x;\n}\n"},
      {"directive body of one line", "f() {\na x;\n.a\n#undef M\n.\n}\n", "f() {\n /* a */ #undef M\n x;\n}\n"},
      {"directive on the header's line", "f() {\na x;\n.a #undef M\n.\n}\n", "f() {\n /* a */ #undef M x;\n}\n"},
      // A body ending in a backslash joins the next line to its own: an empty
      // line takes the join, even when a newline comes next.
      {"body ending in a backslash", "f() {\na\n.a\nx;\n#define M \\\n.\n}\n",
       "f() {\n /* a */ x;\n#define M \\\n\n\n}\n"},
      {"directive after a carriage return", "f() {\na x;\n.a\n#if 1\ny;\n\r#endif\n.\n}\n",
       "f() {\n /* a */ #if 1\ny;\n\r#endif\n x;\n}\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(expand(c.source), c.output) << c.name;
}

TEST(Writer, RecursiveUseStopsTheRun) {
  struct Case {
    const char* source;
    const char* message;
  };
  const Case cases[] = {
      {"f() {\na;\n.a a;.\n}\n", "Refinement : 'a' (in line 2) used recursively: a -> a\n"},
      {"f() {\na;\n.a b;.\n.b c;.\n.c d;.\n.d a;.\n}\n",
       "Refinement : 'a' (in line 2) used recursively: a -> b -> c -> d -> a\n"},
      // The first refinement entered twice is reported, not the outermost.
      {"f() {\nb;\n.a b;.\n.b\na;\n.\n}\n", "Refinement : 'b' (in line 4) used recursively: b -> a -> b\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(expand(c.source), c.message) << c.source;
}

TEST(Writer, DeepChainNeedsNoMachineStack) {
  const int depth = 100000;
  std::string source = "f() {\nr0;\n";
  std::string expected = "f() {\n";
  for (int i = 0; i < depth; ++i) {
    source += ".r" + std::to_string(i) + " r" + std::to_string(i + 1) + ".\n";
    expected += " /* r" + std::to_string(i) + " */ ";
  }
  source += ".r" + std::to_string(depth) + " x.\n}\n";
  expected += " /* r" + std::to_string(depth) + " */ x;\n}\n";
  EXPECT_EQ(expand(source), expected);
}

TEST(Writer, StopsWhenTheOutputCannotTakeMore) {
  // Each level uses the one below twice: 2^40 expansions, were they all made.
  std::string source = "f() {\na40;\n.a0 x.\n";
  for (int level = 1; level <= 40; ++level) {
    source +=
        ".a" + std::to_string(level) + " a" + std::to_string(level - 1) + " a" + std::to_string(level - 1) + ".\n";
  }
  source += "}\n";
  // The expansion ends there: a function body after it is not written, nor
  // are the frames left of the first taken up again in it.
  const auto g_line = static_cast<Index>(std::count(source.begin(), source.end(), '\n'));
  for (const std::string& after : {std::string(), std::string("g() {\nx;\n.b y.\n}\n")}) {
    const ExpandedText expanded = expand_text(source + after, std::size_t{1} << 20);
    EXPECT_FALSE(expanded.status.failed);
    EXPECT_EQ(expanded.output_error, EFBIG);
    EXPECT_LT(expanded.text.size(), std::size_t{4} << 20);
    EXPECT_LT(*std::max_element(expanded.map.source_lines.begin(), expanded.map.source_lines.end()), g_line);
  }
}

}  // namespace
}  // namespace rfpp

namespace rfpp {
namespace {

// The writer finds words 64 characters at a time. It must write what the
// plain reference expansion writes, text and line map (the map also when it
// is made on its own), with words across and longer than a block, and up to
// the end of the text.
TEST(Writer, AgreesWithThePlainExpansion) {
  std::mt19937 random(3);
  const std::string long_name(70, 'q');
  const std::string pieces[] = {"a",
                                "b",
                                "ab",
                                "abcdefghijklmnopqrstu",
                                "x",
                                " ",
                                "  ",
                                "\n",
                                ";",
                                "// a\n",
                                "\"a b\"",
                                "'a'",
                                "0a",
                                "_",
                                "\xff",
                                "(a)",
                                "a\n",
                                "\n# a",
                                "\\",
                                long_name,
                                long_name + "q",
                                std::string(50, ' '),
                                "A",
                                "$",
                                "z",
                                "\xc3\xa9"};
  for (int round = 0; round < 750; ++round) {
    std::string body;
    const int length = static_cast<int>(random() % 150);
    for (int i = 0; i < length; ++i) body += pieces[random() % (sizeof pieces / sizeof *pieces)];
    // In two rounds of three, names that begin with more than four
    // characters, so that words are looked for by their starts rather than
    // by those; in one of them, with first characters so spread out that
    // no table of eight bits tells them apart.
    const std::string more_names = round % 3 == 0   ? ""
                                   : round % 3 == 1 ? ".x b.\n._ a.\n.ba a.\n"
                                                    : ".x b.\n._ a.\n.A b.\n.$ a.\n.z b.\n.\xc3\xa9 a.\n";
    const std::string source = "f() {\n" + body + "\n.a [b].\n.b (abcdefghijklmnopqrstu).\n." + long_name + " b .\n" +
                               ".abcdefghijklmnopqrstu " + body.substr(0, body.find('\n')) + ".\n" + more_names +
                               "}\n" + body + "\n";
    Result<SourceModel> scanned = scan_text(source);
    if (scanned.failed()) continue;
    const ExpandedText expanded = expand_text(source);
    const Result<PlainExpansion> plain = expand_plainly(scanned.value, std::size_t{1} << 24);
    ASSERT_FALSE(plain.value.cut_off);
    ASSERT_EQ(expanded.status.message, plain.status.message) << source;
    if (plain.failed()) continue;
    ASSERT_EQ(expanded.text, plain.value.text) << source;
    ASSERT_EQ(expanded.map.source_lines, plain.value.line_map) << source;
    // Written without its map, the text is the same, and the map made on its
    // own is the same map.
    const RefinementIndex index(scanned.value);
    OutputBuffer bare;
    ASSERT_FALSE(expand_plain(index, bare).failed);
    ASSERT_EQ(bare.memory, expanded.text) << source;
    ASSERT_EQ(map_expanded_lines(index, list_lines(scanned.value.text)).source_lines, plain.value.line_map) << source;
  }
}

}  // namespace
}  // namespace rfpp

namespace rfpp {
namespace {

// With C++'s function bodies a member or qualified name is no use, whatever
// it is called; in the dialect every word is one.
TEST(Writer, MemberNamesWithCxxFunctionBodies) {
  struct Case {
    const char* use;  // the line that may use 'init'
    bool member;
  };
  const Case cases[] = {
      {"w.init();", true},      {"w . init();", true}, {"p->init();", true},  {"p -> init();", true},
      {"n::init();", true},     {"::init();", true},   {"w.\tinit();", true}, {"f(args...) init", false},
      {"x = init;", false},     {"w.\ninit", false},   {"a > init;", false},  {"a ? b : init;", false},
      {"w./* c */init", false},
  };
  for (const Case& c : cases) {
    const std::string source = std::string("void f() {\n") + c.use + "\n.init x;.\n}\n";
    for (const FunctionBodies bodies : {FunctionBodies::dialect, FunctionBodies::cxx}) {
      const Translation translation = translate(source, {bodies, false, "", false});
      ASSERT_FALSE(translation.status.failed) << source;
      const bool expanded = translation.text.find("/* init */") != std::string::npos;
      EXPECT_EQ(expanded, bodies == FunctionBodies::dialect || !c.member) << source;
      const Result<SourceModel> scanned = scan_text(source, bodies);
      const RefinementIndex index(scanned.value);
      EXPECT_EQ(index.use_at(source.find("init")) >= 0, expanded) << source;
    }
  }
}

}  // namespace
}  // namespace rfpp
