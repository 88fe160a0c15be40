/*
 * Checks the warnings given for sources that expand without error but probably not as meant:
 * unused refinements, a body of several statements where only one is governed, member names taken
 * for uses, and dot lines outside functions. Each source is scanned, indexed and expanded, and the
 * facts gathered by the expansion go with the index to the warning search. The results become
 * strings with line and column, compared as whole lists, so a missing, extra or reordered warning
 * fails a test.
 */
#include "expand/warnings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expand/translate.h"
#include "source/scanner.h"

namespace rfpp {
namespace {

// The warnings for `source`, each "<line>:<column> <text>", from 1.
std::vector<std::string> warnings_for(const std::string& source, FunctionBodies bodies = FunctionBodies::dialect) {
  const Result<SourceModel> scanned = scan_text(source, bodies);
  EXPECT_FALSE(scanned.failed()) << scanned.status.message;
  const RefinementIndex index(scanned.value);
  ExpansionFacts facts;
  OutputBuffer out;
  // The expansion has to come before the search, because it fills the facts; the expanded text
  // itself is not looked at.
  EXPECT_FALSE(expand_plain(index, out, nullptr, &facts).failed);
  std::vector<std::string> found;
  for (const Warning& w : find_warnings(index, facts)) {
    const std::string_view text = scanned.value.text;
    // The last newline before the offset ends the line above. In "void f() {\n.a x;.\n}\n" that
    // newline is at 10 and the warning at offset 11, which gives column 11 - 11 + 1 = 1. On the
    // first line there is no newline and the line begins at 0.
    const std::size_t line_begin = text.substr(0, w.offset).rfind('\n');
    const std::size_t column = w.offset - (line_begin == std::string_view::npos ? 0 : line_begin + 1) + 1;
    found.push_back(std::to_string(line_number(scanned.value, w.offset) + 1) + ":" + std::to_string(column) + " " +
                    w.text);
  }
  return found;
}

// A function whose main code is `code` and whose refinements are `a`, of
// two statements, and `b`, of one.
std::string in_function(const std::string& code) {
  return "void f(bool x) {\n" + code + "\n.a g(); h();.\n.b g();.\n}\n";
}

TEST(Warnings, UnusedRefinements) {
  EXPECT_EQ(warnings_for("void f() {\n.a x;.\n}\n"),
            (std::vector<std::string>{"2:1 refinement 'a' is defined but never used"}));
  // A use inside an unused body does not count.
  EXPECT_EQ(warnings_for("void f() {\n.a b.\n.b x;.\n}\n"),
            (std::vector<std::string>{"2:1 refinement 'a' is defined but never used",
                                      "3:1 refinement 'b' is defined but never used"}));
  // Here the main code uses 'a', so the use of 'b' inside the body of 'a' counts as well.
  EXPECT_TRUE(warnings_for("void f() {\na\n.a b.\n.b x;.\n}\n").empty());
  // Unused ones first, between used ones, and last, over two functions.
  EXPECT_EQ(warnings_for("void f() {\nb c\n.a x;.\n.b x;.\n.c x;.\n.d x;.\n}\n"
                         "void g() {\nf\n.e x;.\n.f x;.\n.h x;.\n}\n"),
            (std::vector<std::string>{
                "3:1 refinement 'a' is defined but never used", "6:1 refinement 'd' is defined but never used",
                "10:1 refinement 'e' is defined but never used", "12:1 refinement 'h' is defined but never used"}));
}

TEST(Warnings, OnlyStatementWithoutBraces) {
  const std::string a_after_if =
      "refinement 'a' holds several statements but is the only statement after 'if' without braces: only its "
      "first statement belongs to it";
  struct Case {
    const char* code;
    std::vector<std::string> expected;
  };
  // Columns point at the use, not at the keyword: in "if (x) a" the 'a' is the eighth character.
  // Among the near misses, 'b' holds a single statement, "g(x)" is a call and not a condition, and
  // "elsewhere" merely begins with "else".
  const Case cases[] = {
      {"if (x) a", {"2:8 " + a_after_if}},
      {"if (x)\n  a;", {"3:3 " + a_after_if}},
      {"if (x) /* c */ a", {"2:16 " + a_after_if}},
      {"if ((x)) a", {"2:10 " + a_after_if}},
      {"if (x) g(); else a",
       {"2:18 refinement 'a' holds several statements but is the only statement after 'else' without braces: only "
        "its first statement belongs to it"}},
      {"while (x) a",
       {"2:11 refinement 'a' holds several statements but is the only statement after 'while' without braces: only "
        "its first statement belongs to it"}},
      {"for (;;) a",
       {"2:10 refinement 'a' holds several statements but is the only statement after 'for' without braces: only "
        "its first statement belongs to it"}},
      // Near misses.
      {"if (x) { a }", {}},
      {"if (x) b", {}},
      {"if constexpr (true) a", {}},
      {"g(x) a", {}},
      {"elsewhere a", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> expected = c.expected;
    // The added line uses both refinements, so no case gets a warning for an unused one. Its "x =
    // 0;" stands between the case's code and these uses, so that they do not become the statement
    // after the case's keyword.
    const std::string source = in_function(std::string(c.code) + "\nx = 0; a b");
    EXPECT_EQ(warnings_for(source), expected) << c.code;
  }
  // Statements in parentheses and braces of the body count as one.
  EXPECT_TRUE(warnings_for("void f(bool x) {\nif (x) a\n.a for (;;) { g(); h(); }.\n}\n").empty());
}

TEST(Warnings, MemberNamesInTheDialect) {
  struct Case {
    const char* code;
    const char* op;  // none: no warning
  };
  const Case cases[] = {
      {"w.b();", "."}, {"p -> b();", "->"}, {"n::b();", "::"}, {"g(args...) b", nullptr}, {"x = b;", nullptr}};
  for (const Case& c : cases) {
    // The added 'a' keeps that refinement used, so the only warnings left to expect concern 'b'.
    const std::string source = in_function(std::string(c.code) + " a");
    std::vector<std::string> expected;
    if (c.op != nullptr) {
      // The search for 'b' starts at the operator. In "p -> b();" the operator is at 2 and 'b' at
      // 5, so the column is 6.
      const std::size_t column = std::string(c.code).find('b', std::string(c.code).find(c.op)) + 1;
      expected.push_back("2:" + std::to_string(column) + " 'b' after '" + c.op +
                         "' is expanded as a refinement; with --cxx-functions it is not a use");
    }
    EXPECT_EQ(warnings_for(source), expected) << c.code;
    // With C++'s function bodies it is no use: 'b' is then unused.
    if (c.op != nullptr) {
      EXPECT_EQ(warnings_for(source, FunctionBodies::cxx),
                (std::vector<std::string>{"4:1 refinement 'b' is defined but never used"}))
          << c.code;
    }
  }
}

TEST(Warnings, DotLinesOutsideFunctionBodies) {
  // The source has no function at all, so the scan and the expansion must also succeed without any
  // refinement. The quiet lines below show that a dot opening a line is not enough for a warning:
  // in ".5" a digit follows it, and ".b" opens its line inside a block comment.
  EXPECT_EQ(
      warnings_for(".stray thing\nint x;\n"),
      (std::vector<std::string>{"1:1 '.stray' stands outside every function body and is not a refinement definition"}));
  // Designated initializers, numbers and comments stay quiet.
  EXPECT_TRUE(warnings_for("P p = {\n.x = 1,\n.y{2}\n};\ndouble d =\n.5;\n// .a\n/*\n.b\n*/\n").empty());
}

}  // namespace
}  // namespace rfpp
