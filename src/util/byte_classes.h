#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace rfpp {

// A set of characters: whether each of the 256 is in it.
using CharSet = std::array<bool, 256>;

// The set of the characters of `chars`.
CharSet char_set(std::string_view chars);

// Up to four classes of characters, each a set, told apart 64 characters at a
// time on processors with AVX2: two table lookups per 32 characters, a half
// of each character indexing each table, in place of a comparison per
// character looked for (the scan and the use search take 15 % fewer
// instructions on sources of many functions than with SSE2's comparisons).
// A character's bits are low[its low half] & high[its high half]: each class
// owns the bits of the pairs (a set of high halves that share one set of low
// halves, that set) that make it up, so the lookup is exact.
class ByteClasses {
 public:
  static constexpr std::size_t max_classes = 4;

  // The tables for `classes`, one to max_classes of them, or none when the
  // processor lacks AVX2 or the classes need more than eight bits; then the
  // caller looks at the characters another way.
  static std::optional<ByteClasses> make(std::initializer_list<CharSet> classes);

  // How many classes there are.
  std::size_t count() const { return count_; }

  // For the `blocks` blocks of 64 characters at `chars`, masks[b * count() +
  // k]: the characters of block b in class k, bit i for its character i.
  void classify(const char* chars, std::size_t blocks, std::uint64_t* masks) const;

  // With one or two classes: for the `blocks` blocks at `chars`, starts[b]:
  // the characters of block b in the first class that do not follow one in
  // the last class (with one class, where its runs begin). `carry` is 1 when
  // the character before the first block is in the last class, else 0; it is
  // left saying so of the last block's last character.
  void find_starts(const char* chars, std::size_t blocks, std::uint64_t& carry, std::uint64_t* starts) const;

 private:
  ByteClasses() = default;

  // Each table twice over: a lookup reads the table in its own 16-byte half
  // of the register.
  alignas(32) std::array<std::uint8_t, 32> low_{};
  alignas(32) std::array<std::uint8_t, 32> high_{};
  std::array<std::uint8_t, max_classes> bits_{};  // the bits of each class
  std::size_t count_ = 0;
};

}  // namespace rfpp
