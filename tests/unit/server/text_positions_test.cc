/*
 * Checks the conversion between zero-based editor positions and byte offsets, where a position's
 * character counts bytes or UTF-16 units as the encoding says. Valid positions are converted there
 * and back; positions that name no place are converted one way, to the offset they are clamped to.
 * A last test checks the length count alone.
 */
#include "server/text_positions.h"

#include <gtest/gtest.h>

#include <string>

namespace rfpp {
namespace {

// A text, a position in it and the offset it stands for.
struct Case {
  const char* name;
  std::string text;
  TextPosition position;
  PositionEncoding encoding;
  // Counted in bytes of the text, whichever encoding the position uses.
  std::size_t offset;
};

TEST(TextPositions, ConvertEachWayInBothEncodings) {
  const std::string accents = "x \xC3\xA9t\xC3\xA9 y\n";  // é is 2 bytes, 1 UTF-16 unit
  // The literal is split because a hex escape takes every hex digit that follows, and 'b' is one.
  const std::string emoji =
      "a\xF0\x9F\x98\x80"
      "b\n";  // U+1F600: 4 bytes, 2 units
  const std::string crlf = "ab\r\ncd\r\nef";
  const auto utf8 = PositionEncoding::utf8;
  const auto utf16 = PositionEncoding::utf16;
  // With accents, character 4 is byte 5 in UTF-16, as the first é takes two bytes but one unit,
  // and byte 4 in UTF-8.
  const Case cases[] = {
      {"ASCII", "abc\ndef\n", {1, 2}, utf16, 6},
      {"after an accent, UTF-16", accents, {0, 4}, utf16, 5},
      {"after an accent, UTF-8", accents, {0, 4}, utf8, 4},
      {"after an emoji, UTF-16", emoji, {0, 3}, utf16, 5},
      {"after an emoji, UTF-8", emoji, {0, 5}, utf8, 5},
      {"CRLF lines", crlf, {1, 1}, utf16, 5},
      {"a lone CR ends a line", "ab\rcd", {1, 1}, utf16, 4},
      {"a byte of no character counts 1", "\xFF\xFEz", {0, 2}, utf16, 2},
  };
  for (const Case& c : cases) {
    const EditorLines lines(c.text);
    EXPECT_EQ(offset_of_position(c.text, lines, c.position, c.encoding), c.offset) << c.name;
    // The way back gives the same position only because each row names a character boundary within
    // its line.
    const TextPosition back = position_of_offset(c.text, lines, c.offset, c.encoding);
    EXPECT_EQ(back.line, c.position.line) << c.name;
    EXPECT_EQ(back.character, c.position.character) << c.name;
  }
}

// There is no way back here, since several positions share one clamped offset.
TEST(TextPositions, ClampPlacesThatAreNoPlaces) {
  const std::string emoji =
      "a\xF0\x9F\x98\x80"
      "b\n";
  const Case cases[] = {
      {"past a line's end: the end", "abc\ndef\n", {0, 99}, PositionEncoding::utf16, 3},
      {"past a CRLF line's end: before the CR", "ab\r\ncd", {0, 9}, PositionEncoding::utf16, 2},
      {"past the last line: the text's end", "abc\n", {7, 0}, PositionEncoding::utf16, 4},
      {"negative: the beginning", "abc\n", {-1, -5}, PositionEncoding::utf16, 0},
      {"inside a surrogate pair: the character's beginning", emoji, {0, 2}, PositionEncoding::utf16, 1},
      {"inside a UTF-8 sequence: the character's beginning", emoji, {0, 3}, PositionEncoding::utf8, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(offset_of_position(c.text, EditorLines(c.text), c.position, c.encoding), c.offset) << c.name;
  }
}

TEST(TextPositions, LengthsCountAsTheEncodingCounts) {
  EXPECT_EQ(length_in("n\xC3\xA4me", PositionEncoding::utf8), 5u);
  EXPECT_EQ(length_in("n\xC3\xA4me", PositionEncoding::utf16), 4u);
  // A character above U+FFFF takes a surrogate pair, hence 2.
  EXPECT_EQ(length_in("\xF0\x9F\x98\x80", PositionEncoding::utf16), 2u);
}

}  // namespace
}  // namespace rfpp
