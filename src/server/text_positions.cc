/*
 * Converts between a client's line-and-character positions and byte offsets in a text. EditorLines
 * records where each line starts; both conversions look up the line in that table, then count
 * within that line alone, in the client's encoding. The table keeps a view and offsets, not a
 * copy, so the text must outlive it, and a conversion must be given the same text the table was
 * built from.
 */
#include "server/text_positions.h"

#include <algorithm>

#include "util/utf8.h"

namespace rfpp {

namespace {

// A character of the text: its bytes, and how many UTF-16 units stand for
// it (a byte of no valid sequence counts as one).
struct Character {
  std::size_t bytes;
  std::size_t units;
};

Character character_at(std::string_view text, std::size_t at) {
  const Utf8Character c = utf8_character_at(text, at);
  return {c.bytes, c.valid && c.code_point >= 0x10000 ? std::size_t{2} : std::size_t{1}};
}

}  // namespace

EditorLines::EditorLines(std::string_view text) : text_(text) {
  // Even an empty text has one line, so line_of always finds a start at or before its offset and
  // its subtraction cannot wrap.
  starts_.push_back(0);
  // Without a carriage return, lines end at newlines alone, found by memchr
  // (a tenth of the instructions of the loop below, which every change of a
  // document runs).
  if (text.find('\r') == std::string_view::npos) {
    for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) {
      starts_.push_back(at + 1);
    }
    return;
  }
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '\n') {
      starts_.push_back(at + 1);
    } else if (c == '\r') {
      // Stepping over the '\n' makes the pair one break: "a\r\nb" has starts 0 and 3.
      if (at + 1 < text.size() && text[at + 1] == '\n') ++at;
      starts_.push_back(at + 1);
    }
  }
}

std::size_t EditorLines::end(std::size_t line) const {
  std::size_t end = line + 1 < starts_.size() ? starts_[line + 1] : text_.size();
  if (end > starts_[line] && line + 1 < starts_.size()) {
    --end;  // the '\n' or lone '\r'
    if (text_[end] == '\n' && end > starts_[line] && text_[end - 1] == '\r') --end;
  }
  return end;
}

std::size_t EditorLines::line_of(std::size_t offset) const {
  return static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin()) - 1;
}

std::size_t offset_of_position(std::string_view text, const EditorLines& lines, TextPosition position,
                               PositionEncoding encoding) {
  if (position.line < 0) return 0;
  if (static_cast<std::size_t>(position.line) >= lines.count()) return text.size();
  const auto line = static_cast<std::size_t>(position.line);
  const std::size_t end = lines.end(line);
  std::size_t at = lines.begin(line);
  if (position.character <= 0) return at;
  auto left = static_cast<std::size_t>(position.character);
  while (at < end) {
    const Character c = character_at(text, at);
    const std::size_t units = encoding == PositionEncoding::utf8 ? c.bytes : c.units;
    // With UTF-16 and a four-byte character after "a", character 2 leaves 1 unit where 2 are
    // needed, so the offset stays at 1.
    if (units > left) break;
    left -= units;
    at += c.bytes;
    if (left == 0) break;
  }
  return std::min(at, end);
}

TextPosition position_of_offset(std::string_view text, const EditorLines& lines, std::size_t offset,
                                PositionEncoding encoding) {
  offset = std::min(offset, text.size());
  const std::size_t line = lines.line_of(offset);
  const std::size_t begin = lines.begin(line);
  std::size_t units = 0;
  if (encoding == PositionEncoding::utf8) {
    units = offset - begin;
  } else {
    // An offset inside a character counts that character whole: offset 1 in a two-byte "é" gives 1
    // unit.
    for (std::size_t at = begin; at < offset;) {
      const Character c = character_at(text, at);
      units += c.units;
      at += c.bytes;
    }
  }
  return {static_cast<std::int64_t>(line), static_cast<std::int64_t>(units)};
}

std::size_t length_in(std::string_view text, PositionEncoding encoding) {
  if (encoding == PositionEncoding::utf8) return text.size();
  std::size_t units = 0;
  for (std::size_t at = 0; at < text.size();) {
    const Character c = character_at(text, at);
    units += c.units;
    at += c.bytes;
  }
  return units;
}

}  // namespace rfpp
