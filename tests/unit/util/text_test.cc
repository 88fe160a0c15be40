/*
 * Checks string helpers that add an extension, cut ranges, find newlines and replace a pattern
 * within a capacity. The tests share no state, and their cases sit mostly at the edges: empty
 * text, empty or reversed ranges, and a result that just fits.
 */
#include "util/text.h"

#include <gtest/gtest.h>

#include <string>

namespace rfpp {
namespace {

TEST(WithExtension, AppendsUnlessTheNameEndsWithIt) {
  struct Case {
    const char* name;
    const char* extension;
    const char* expected;
  };
  // The comparison respects case, a name equal to the extension already ends with it, and an empty
  // extension adds nothing.
  const Case cases[] = {
      {"prog", ".rf", "prog.rf"},
      {"prog.rf", ".rf", "prog.rf"},
      {"prog.RF", ".rf", "prog.RF.rf"},
      {"rf", ".rf", "rf.rf"},
      {".rf", ".rf", ".rf"},
      {"", ".cc", ".cc"},
      {"prog", "", "prog"},
      {"dir/prog", ".err", "dir/prog.err"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(with_extension(c.name, c.extension), c.expected) << c.name << " + " << c.extension;
  }
}

TEST(WithExtension, HasNoLengthBound) {
  const std::string name(5000, 'n');
  EXPECT_EQ(with_extension(name, ".rf"), name + ".rf");
}

TEST(Substring, CopiesHalfOpenRanges) {
  EXPECT_EQ(substring("abcdef", 1, 4), "bcd");
  EXPECT_EQ(substring("abcdef", 3, 3), "");
  EXPECT_EQ(substring("abcdef", 4, 2), "");
  EXPECT_EQ(tail_from("abc", 0), "abc");
  EXPECT_EQ(tail_from("abc", 3), "");
}

TEST(LineSearches, FindTheNewlinesAroundAPlace) {
  // Newlines at 2, 4, 5 and 8; lines begin at 0, 3, 5, 6 and 9.
  const std::string text = "ab\nc\n\nde\n";
  struct Case {
    std::size_t at;
    std::size_t line_begin;  // of the line holding text[at]
  };
  // A newline belongs to the line it ends, so 2 gives 0. Offset 9, one past the text, begins a new
  // empty line.
  const Case cases[] = {{0, 0}, {1, 0}, {2, 0}, {3, 3}, {4, 3}, {5, 5}, {6, 6}, {8, 6}, {9, 9}};
  for (const Case& c : cases) EXPECT_EQ(line_begin_before(text, c.at), c.line_begin) << c.at;
  // The last newline in text[begin, end), or end.
  EXPECT_EQ(last_newline_in(text, 0, 9), 8u);
  EXPECT_EQ(last_newline_in(text, 0, 8), 5u);
  // The range holds only "de". A newline found is always below end, so a result equal to end can
  // only mean none.
  EXPECT_EQ(last_newline_in(text, 6, 8), 8u);
  EXPECT_EQ(last_newline_in(text, 0, 2), 2u);
  EXPECT_EQ(last_newline_in(text, 3, 3), 3u);
}

TEST(ReplaceAll, ReplacesWhileTheResultFitsTheCapacity) {
  struct Case {
    const char* text;
    std::size_t capacity;
    const char* expected;
  };
  // In "abc$$" with 6, the first replacement would need 6 characters and a terminator, so that "$"
  // is deleted. The text is then 4 long, and the second gives 5 and a terminator, which fits.
  const Case cases[] = {
      {"a$b$c", 255, "a12b12c"},
      {"a$b$", 6, "a12b"},    // a12b12 and its terminator need 7 bytes: the second is deleted
      {"abc$$", 6, "abc12"},  // each decision is taken against the current length
      {"no pattern", 4, "no pattern"},
      {"$$$", 255, "121212"},
  };
  for (const Case& c : cases) {
    std::string buffer = c.text;
    replace_all(buffer, c.capacity, "$", "12");
    EXPECT_EQ(buffer, c.expected) << c.text << " in " << c.capacity;
  }
}

}  // namespace
}  // namespace rfpp
