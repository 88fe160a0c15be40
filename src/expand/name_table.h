#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace rfpp {

// Up to eight characters at `at` as one number.
inline std::uint64_t load_chars(const char* at, std::size_t count) {
  std::uint64_t chars = 0;
  std::memcpy(&chars, at, count);
  return chars;
}

// Whether text[0, size) at `a` and at `b` hold the same characters: eight
// at a time when there are eight or more, as names mostly are short.
inline bool same_chars(const char* a, const char* b, std::size_t size) {
  if (size >= 8) {
    // The last eight, then the rest from the front.
    if (load_chars(a + size - 8, 8) != load_chars(b + size - 8, 8)) return false;
    if (size <= 16) return load_chars(a, 8) == load_chars(b, 8);
    for (std::size_t k = 0; k + 8 < size; k += 8) {
      if (load_chars(a + k, 8) != load_chars(b + k, 8)) return false;
    }
    return true;
  }
  for (std::size_t k = 0; k < size; ++k) {
    if (a[k] != b[k]) return false;
  }
  return true;
}

inline bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && same_chars(a.data(), b.data(), a.size());
}

// Mixes a name's characters into 32 bits that every character reaches.
std::uint32_t hash_of(std::string_view name);

// Distinct names numbered 0, 1, ... in the order they were added, found by
// their hash (open addressing). The table keeps numbers only: `name_of(n)`
// gives the name numbered n.
class NameTable {
 public:
  static constexpr std::uint32_t none = ~std::uint32_t{0};

  NameTable() : slots_(16, none) {}

  // The number of `name`, or none.
  template <typename NameOf>
  std::uint32_t find(std::string_view name, NameOf name_of) const {
    return slots_[slot_of(name, name_of)];
  }

  // The number of `name`, which gets the next number when it is new.
  template <typename NameOf>
  std::uint32_t find_or_add(std::string_view name, NameOf name_of) {
    std::size_t slot = slot_of(name, name_of);
    if (slots_[slot] != none) return slots_[slot];
    const std::uint32_t number = count_++;
    slots_[slot] = number;
    // At most half the slots in use keeps probes short.
    if (2 * std::size_t{count_} > slots_.size()) {
      slots_.assign(slots_.size() * 2, none);
      for (std::uint32_t n = 0; n < count_; ++n) slots_[slot_of(name_of(n), name_of)] = n;
    }
    return number;
  }

  std::uint32_t size() const { return count_; }

 private:
  // The slot that holds `name`, or the empty slot where it would go.
  template <typename NameOf>
  std::size_t slot_of(std::string_view name, NameOf name_of) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = hash_of(name) & mask;
    while (slots_[slot] != none && !same_name(name_of(slots_[slot]), name)) slot = (slot + 1) & mask;
    return slot;
  }

  std::vector<std::uint32_t> slots_;
  std::uint32_t count_ = 0;
};

}  // namespace rfpp
