#include "expand/refinement_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <random>
#include <string>

#include "source/line_table.h"
#include "source/scanner.h"
#include "support/refinement_lines.h"
#include "util/result.h"

namespace rfpp {
namespace {

// A scanned source and its index, looked up as the writer does.
class IndexTest : public testing::Test {
 protected:
  Result<SourceModel> scanned{SourceModel{}};
  LineTable lines;
  std::optional<RefinementIndex> index;
  RefinementIndex::Lookups lookups;

  void scan(const std::string& text) {
    index.reset();
    scanned = scan_text(text);
    ASSERT_FALSE(scanned.failed()) << scanned.status.message;
    lines = list_lines(scanned.value.text);
    index.emplace(scanned.value);
    lookups = index->start_lookups();
  }

  // A lookup at text[at], as the writer makes it, checked against the one
  // made on its own; and at the beginning of `line`.
  Index find_at(std::size_t at, std::string_view name) {
    Index found = -1;
    std::size_t word_end = 0;
    if (!name.empty() && is_identifier_char(name[0])) {
      const std::uint32_t group = index->group_of_word(name, 0, name.size(), word_end);
      if (group != RefinementIndex::no_group && word_end == name.size()) {
        found = index->visible_refinement(group, at, lookups);
      }
    }
    if (!name.empty() && std::all_of(name.begin(), name.end(), is_identifier_char)) {
      EXPECT_EQ(index->named_at(name, at), found) << name << " at " << at;
    }
    return found;
  }
  Index find(Index line, std::string_view name) { return find_at(lines.begin(line), name); }
  Status check() const { return index->check_duplicates(); }
  const std::vector<Refinement>& refinements() const { return scanned.value.refinements; }
  Index refinement_count() const { return static_cast<Index>(refinements().size()); }
  std::string_view name(const Refinement& r) const { return scanned.value.name_of(r); }
};

class FindRefinement : public IndexTest {};
class CheckDuplicateRefinements : public IndexTest {};

TEST_F(FindRefinement, EmptyTable) {
  scan("int x;\n");
  EXPECT_EQ(find(0, "x"), -1);
  EXPECT_FALSE(check().failed);
}

TEST_F(FindRefinement, ResolvesByNameAndVisibility) {
  scan(
      "int g;\n"              // 0
      "void f(int init) {\n"  // 1: the opening brace's line
      "init;\n"               // 2
      ".init x;.\n"           // 3
      "} int h = init;\n"     // 4: the closing brace's line
      "void k()\n"            // 5
      "{\n"                   // 6
      ".init y;.\n"           // 7
      ".Init z;.\n"           // 8
      "}\n"                   // 9
      "int after;\n");        // 10
  ASSERT_EQ(refinement_count(), 3);
  struct Case {
    Index line;
    const char* name;
    Index expected;
  };
  const Case cases[] = {
      {0, "init", -1}, {1, "init", 0}, {2, "init", 0},   {3, "init", 0},   {4, "init", 0},
      {5, "init", -1}, {6, "init", 1}, {9, "init", 1},   {10, "init", -1}, {7, "Init", 2},
      {2, "Init", -1}, {2, "ini", -1}, {2, "init2", -1}, {2, "", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(find(c.line, c.name), c.expected) << c.name << " at " << c.line;
  }
  EXPECT_FALSE(check().failed);
}

TEST_F(FindRefinement, SharedLineResolvesToTheEarlierFunction) {
  scan("f() {\n.a x;.\n} g() {\n.a y;.\n}\n");
  EXPECT_EQ(find(2, "a"), 0);
  EXPECT_EQ(find(3, "a"), 1);
  EXPECT_FALSE(check().failed);
}

TEST_F(FindRefinement, ManyFunctionsDefiningOneName) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "f() {\n.a x;.\n}\n";
  scan(text);
  ASSERT_EQ(refinement_count(), 1000);
  for (Index i = 0; i < 1000; ++i) {
    EXPECT_EQ(find(3 * i, "a"), i);
    EXPECT_EQ(find(3 * i + 2, "a"), i);
  }
  EXPECT_EQ(find(3000, "a"), -1);
}

TEST_F(CheckDuplicateRefinements, ReportsTheLastRepeatWithTheFirstDefinition) {
  struct Case {
    const char* text;
    const char* message;  // nullptr: no duplicate
  };
  const Case cases[] = {
      {"int f()\n{\nx;\ny;\n.a\np;\n.\nz;\n.a\nq;\n.\n}\n", "Refinement : 'a' (in lines 9, 5) multiply declared\n"},
      {"f() {\n.a x;.\n.a y;.\n.a z;.\n}\n", "Refinement : 'a' (in lines 3, 1) multiply declared\n"},
      {"f() {\n.a x;.\n.a y;.\n}\ng() {\n.b x;.\n.b y;.\n}\n", "Refinement : 'b' (in lines 6, 5) multiply declared\n"},
      {"f() {\n.a x;.\n}\ng() {\n.a y;.\n}\n", nullptr},
      {"f() {\n.a x;.\n.A y;.\n}\n", nullptr},
  };
  for (const Case& c : cases) {
    scan(c.text);
    const Status result = check();
    if (c.message == nullptr) {
      EXPECT_FALSE(result.failed) << c.text;
    } else {
      EXPECT_TRUE(result.failed) << c.text;
      EXPECT_EQ(result.message, c.message) << c.text;
    }
  }
}

}  // namespace
}  // namespace rfpp

namespace rfpp {
namespace {

// The lookup as a plain scan of the table: the first entry in table order
// with the name whose visibility range holds the line.
class IndexAgainstPlainScans : public IndexTest {
 protected:
  Index find_by_scanning(Index line, std::string_view wanted) const {
    for (Index i = 0; i < refinement_count(); ++i) {
      const Refinement& r = refinements()[static_cast<std::size_t>(i)];
      const RefinementLines l = lines_of(lines, r);
      if (name(r) == wanted && l.function_start_line <= line && line <= l.function_end_line) return i;
    }
    return -1;
  }

  // The duplicate check as a plain scan: from the last entry back, the first
  // whose own name, looked up from its body's first line, finds another entry.
  std::string duplicates_by_scanning() const {
    for (Index i = refinement_count() - 1; i >= 0; --i) {
      const Refinement& r = refinements()[static_cast<std::size_t>(i)];
      const Index start_line = lines_of(lines, r).start_line;
      const Index j = find_by_scanning(start_line, name(r));
      if (j != i) {
        return "Refinement : '" + std::string(name(r)) + "' (in lines " + std::to_string(start_line) + ", " +
               std::to_string(lines_of(lines, refinements()[static_cast<std::size_t>(j)]).start_line) +
               ") multiply declared\n";
      }
    }
    return "";
  }
};

TEST_F(IndexAgainstPlainScans, AgreeOnRandomSources) {
  std::mt19937 random(7);
  // "ab", "abx", "aby" and "abz" begin alike; "abz" is looked up but never
  // defined, "a-b", which no word can be, defined but never looked up.
  const char* const defined[] = {"a", "b", "c", "ab", "A", "abx", "aby", "a-b"};
  const char* const looked_up[] = {"a", "b", "c", "ab", "A", "abx", "aby", "abz"};
  for (int round = 0; round < 300; ++round) {
    std::string text = "f() {\n";
    const int functions = 1 + static_cast<int>(random() % 6);
    for (int f = 0; f < functions; ++f) {
      const int definitions = static_cast<int>(random() % 4);
      for (int d = 0; d < definitions; ++d) {
        text += "a b;\n.";
        text += defined[random() % std::size(defined)];
        text += random() % 2 ? " x;.\n" : "\nx;\n.\n";
      }
      if (f + 1 < functions) {
        text += random() % 3 == 0 ? "} f() {\n" : "}\nf() {\n";  // some bodies share a line
      }
    }
    text += "}\n";
    scan(text);
    if (HasFatalFailure()) return;
    // A word anywhere on a line sees what is visible on that line.
    const std::size_t size = scanned.value.text.size();
    for (std::size_t at = 0; at <= size; ++at) {
      const Index line = lines.at(at);
      for (const char* name : looked_up) {
        ASSERT_EQ(find_at(at, name), find_by_scanning(line, name)) << text << "offset " << at << " name " << name;
      }
    }
    // Lookups out of text order, as a body's uses come after its function's
    // main code: each moves its name's hint back or on by any distance.
    for (int k = 0; k < 60; ++k) {
      const std::size_t at = random() % (size + 1);
      const char* const name = looked_up[random() % std::size(looked_up)];
      ASSERT_EQ(find_at(at, name), find_by_scanning(lines.at(at), name)) << text << "offset " << at << " name " << name;
    }
    EXPECT_EQ(check().message, duplicates_by_scanning()) << text;
  }
}

}  // namespace
}  // namespace rfpp
