#include "util/display_columns.h"

#include <gtest/gtest.h>

#include <string>

namespace rfpp {
namespace {

TEST(DisplayColumns, CountedAsCompilersCountThem) {
  const ColumnUnit display;
  const ColumnUnit bytes{true, 8};
  const ColumnUnit four{false, 4};
  struct Case {
    std::string line;
    std::size_t at;
    ColumnUnit unit;
    std::size_t column;
  };
  const Case cases[] = {
      {"abc", 0, display, 1},
      {"abc", 2, display, 3},
      {"abc", 3, display, 4},  // one past the last character
      {"\tx", 1, display, 9},  // a tab to the next stop of 8
      {"ab\tx", 3, display, 9},
      {"\tx", 1, four, 5},           // -ftabstop=4
      {"\tx", 1, bytes, 2},          // clang++ and -fdiagnostics-column-unit=byte
      {"\xc3\xa9x", 2, display, 2},  // a two-byte character is one column
      {"\xc3\xa9x", 2, bytes, 3},
      {"\xe6\x97\xa5x", 3, display, 3},      // a wide East Asian character is two
      {"\xf0\x9f\x98\x80x", 4, display, 3},  // so is an emoji
      {"\xffx", 1, display, 2},              // a byte of an invalid sequence is one
      {"\xe6\x97x", 2, display, 3},          // a sequence cut short: one per byte
      {"\xed\xa0\x80x", 3, display, 4},      // a surrogate is no character
  };
  for (const Case& c : cases) {
    EXPECT_EQ(column_of(c.line, c.at, c.unit), c.column) << c.line << " at " << c.at;
    EXPECT_EQ(offset_of_column(c.line, c.column, c.unit), c.at) << c.line << " column " << c.column;
  }
  // A column inside a tab or a wide character is that character's.
  EXPECT_EQ(offset_of_column("\tx", 5, display), 0u);
  EXPECT_EQ(offset_of_column("\xe6\x97\xa5x", 2, display), 0u);
  EXPECT_EQ(offset_of_column("abc", 99, display), 3u);
}

}  // namespace
}  // namespace rfpp
