/*
 * Turns byte offsets of a line into columns and back. Both directions walk the line from its first
 * byte, one character at a time, and take bytes and columns from the same helper, so they agree
 * with each other. The running column is passed along because a tab's width depends on where it
 * stands.
 */
#include "util/display_columns.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "util/utf8.h"

namespace rfpp {

namespace {

// Code points that take two columns: East Asian wide and full-width
// characters, and emoji.
constexpr std::uint32_t wide_ranges[][2] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},
    {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},
    {0x2693, 0x2693},   {0x26A1, 0x26A1},   {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},
    {0x26CE, 0x26CE},   {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},
    {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},
    {0x27B0, 0x27B0},   {0x27BF, 0x27BF},   {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},
    {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},
    {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4}, {0x17000, 0x18CFF}, {0x1B000, 0x1B2FF},
    {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F202},
    {0x1F210, 0x1F23B}, {0x1F240, 0x1F248}, {0x1F250, 0x1F251}, {0x1F260, 0x1F265}, {0x1F300, 0x1F320},
    {0x1F32D, 0x1F335}, {0x1F337, 0x1F37C}, {0x1F37E, 0x1F393}, {0x1F3A0, 0x1F3CA}, {0x1F3CF, 0x1F3D3},
    {0x1F3E0, 0x1F3F0}, {0x1F3F4, 0x1F3F4}, {0x1F3F8, 0x1F43E}, {0x1F440, 0x1F440}, {0x1F442, 0x1F4FC},
    {0x1F4FF, 0x1F53D}, {0x1F54B, 0x1F54E}, {0x1F550, 0x1F567}, {0x1F57A, 0x1F57A}, {0x1F595, 0x1F596},
    {0x1F5A4, 0x1F5A4}, {0x1F5FB, 0x1F64F}, {0x1F680, 0x1F6C5}, {0x1F6CC, 0x1F6CC}, {0x1F6D0, 0x1F6D2},
    {0x1F6D5, 0x1F6D7}, {0x1F6EB, 0x1F6EC}, {0x1F6F4, 0x1F6FC}, {0x1F7E0, 0x1F7EB}, {0x1F90C, 0x1F93A},
    {0x1F93C, 0x1F945}, {0x1F947, 0x1F9FF}, {0x1FA70, 0x1FAFF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

// A binary search finds the first range that begins after the code point, and only the range
// before that one can hold it, so the table must stay sorted and free of overlaps. For 0x2330 the
// search stops at 0x23E9; the range before ends at 0x232A, so the character is not wide.
bool is_wide(std::uint32_t code_point) {
  const auto* const after =
      std::upper_bound(std::begin(wide_ranges), std::end(wide_ranges), code_point,
                       [](std::uint32_t c, const std::uint32_t(&range)[2]) { return c < range[0]; });
  // Below 0x1100, as for ASCII, no range comes before, and `after - 1` would point ahead of the
  // table.
  return after != std::begin(wide_ranges) && code_point <= (after - 1)[0][1];
}

// The character at line[at]: how many bytes it takes and how many columns.
struct Character {
  std::size_t bytes;
  std::size_t columns;
};

Character character_at(std::string_view line, std::size_t at, std::size_t column, ColumnUnit unit) {
  const auto lead = static_cast<unsigned char>(line[at]);
  if (unit.bytes) return {1, 1};
  // With stops every 8 columns, a tab at column 1 takes 8 and one at column 4 takes 8 - 3 = 5;
  // both lead to column 9. A tab stop of 0 must not reach the remainder, so the tab then counts 1.
  if (lead == '\t') return {1, unit.tab_stop == 0 ? 1 : unit.tab_stop - (column - 1) % unit.tab_stop};
  const Utf8Character c = utf8_character_at(line, at);
  if (!c.valid) return {1, 1};
  return {c.bytes, is_wide(c.code_point) ? std::size_t{2} : std::size_t{1}};
}

}  // namespace

// An offset inside a multi-byte character gives the column after it, since the walk steps over
// characters whole.
std::size_t column_of(std::string_view line, std::size_t at, ColumnUnit unit) {
  std::size_t column = 1;
  for (std::size_t q = 0; q < at && q < line.size();) {
    const Character c = character_at(line, q, column, unit);
    column += c.columns;
    q += c.bytes;
  }
  return column;
}

std::size_t offset_of_column(std::string_view line, std::size_t column, ColumnUnit unit) {
  std::size_t at = 0;
  for (std::size_t current = 1; at < line.size();) {
    const Character c = character_at(line, at, current, unit);
    // A column within a tab or a wide character gives that character's offset: for a tab at offset
    // 0 with stops of 8, columns 1 to 8 give 0 and column 9 gives 1.
    if (column < current + c.columns) return at;
    current += c.columns;
    at += c.bytes;
  }
  return line.size();
}

}  // namespace rfpp
