#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace rfpp {

// The character that begins at text[at]: its UTF-8 sequence's length and
// code point, or, for a byte that begins no valid sequence (a stray
// continuation byte, an overlong form, a surrogate, past U+10FFFF, a sequence
// cut short), that byte alone, not valid.
struct Utf8Character {
  std::size_t bytes;
  std::uint32_t code_point;
  bool valid;
};

inline Utf8Character utf8_character_at(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return {1, lead, true};
  const Utf8Character invalid{1, lead, false};
  std::size_t size = 0;
  std::uint32_t code_point = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    size = 2;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3;
    code_point = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4;
    code_point = lead & 0x07;
  } else {
    return invalid;
  }
  if (at + size > text.size()) return invalid;
  for (std::size_t k = 1; k < size; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0) != 0x80) return invalid;
    code_point = code_point << 6 | (next & 0x3F);
  }
  if ((size == 3 && (code_point < 0x800 || (code_point >= 0xD800 && code_point <= 0xDFFF))) ||
      (size == 4 && (code_point < 0x10000 || code_point > 0x10FFFF))) {
    return invalid;
  }
  return {size, code_point, true};
}

}  // namespace rfpp
