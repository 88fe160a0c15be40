#include "expand/name_table.h"

namespace rfpp {

std::uint32_t hash_of(std::string_view name) {
  // Names are short, so the first and the last eight (or four) characters
  // are read at once, overlapping when they must.
  const char* const at = name.data();
  const std::size_t size = name.size();
  std::uint64_t head = 0;
  std::uint64_t tail = 0;
  if (size >= 8) {
    head = load_chars(at, 8);
    tail = load_chars(at + size - 8, 8);
    for (std::size_t k = 8; k + 8 < size; k += 8) head = (head ^ load_chars(at + k, 8)) * 0x9E3779B97F4A7C15u;
  } else if (size >= 4) {
    head = load_chars(at, 4);
    tail = load_chars(at + size - 4, 4);
  } else if (size > 0) {
    head = static_cast<unsigned char>(at[0]) | std::uint64_t{static_cast<unsigned char>(at[size / 2])} << 8 |
           std::uint64_t{static_cast<unsigned char>(at[size - 1])} << 16;
  }
  // A product carries a bit only upward, so the high half is folded onto the
  // low one before and after the last one: every character then reaches the
  // low bits that pick a slot (names that differ in their last characters
  // only, step_1 to step_199999, otherwise fall into long runs of probes).
  std::uint64_t hash = (head * 0x9E3779B97F4A7C15u) ^ (tail + size);
  hash ^= hash >> 32;
  hash *= 0xFF51AFD7ED558CCDu;
  return static_cast<std::uint32_t>(hash ^ (hash >> 29));
}

}  // namespace rfpp
