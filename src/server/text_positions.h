#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace rfpp {

// How a client counts the characters of a line: UTF-8 bytes or UTF-16 code
// units (a character beyond U+FFFF counts 2; a byte of an invalid sequence
// counts 1 in both).
enum class PositionEncoding { utf8, utf16 };

// A place as the protocol gives it: line and character from 0.
struct TextPosition {
  std::int64_t line = 0;
  std::int64_t character = 0;
};

// The lines of an editor's text: each ends at "\n", "\r\n" or "\r", as
// the protocol counts lines.
class EditorLines {
 public:
  explicit EditorLines(std::string_view text);

  std::size_t count() const { return starts_.size(); }
  std::size_t begin(std::size_t line) const { return starts_[line]; }
  // Where the line's text ends, before its line break.
  std::size_t end(std::size_t line) const;
  // The line that holds text[offset] (the last line for the text's end).
  std::size_t line_of(std::size_t offset) const;

 private:
  std::string_view text_;
  std::vector<std::size_t> starts_;
};

// The offset of `position` in `text`: a line past the last is the end of the
// text, a character past its line's end is that end, and one inside a
// character is that character's beginning.
std::size_t offset_of_position(std::string_view text, const EditorLines& lines, TextPosition position,
                               PositionEncoding encoding);

// The position of text[offset].
TextPosition position_of_offset(std::string_view text, const EditorLines& lines, std::size_t offset,
                                PositionEncoding encoding);

// How many units `encoding` counts in `text`.
std::size_t length_in(std::string_view text, PositionEncoding encoding);

}  // namespace rfpp
