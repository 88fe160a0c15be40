#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "source/source_model.h"
#include "util/result.h"

namespace rfpp {

// The refinements of a source model grouped by name, for lookups by name and
// line, with filters that turn most words down before any lookup.
struct RefinementIndex {
  // Indices into the refinement table, grouped by name, in table order within
  // a group. (A table holds far fewer than 2^32 entries.)
  std::vector<std::uint32_t> entries_by_name;
  // Per distinct name: where its entries begin in entries_by_name; one more
  // entry marks the end of the last group.
  std::vector<std::uint32_t> group_begin;
  // Open addressing over the names: a group, or empty_slot.
  std::vector<std::uint32_t> slots;
  // Per cheap fingerprint of a name (its length, first and last character):
  // the one group whose name has it, no_group, or several_groups. Most words
  // are turned down here, and most names found without hashing.
  std::vector<std::uint32_t> fingerprint_groups;
  // One bit per pair of characters a name begins with (a name of one
  // character: its character with any other).
  std::array<std::uint64_t, 1024> openings{};
  // The identifier characters names begin with while they are at most four;
  // beyond that, first_char_count is 5 and words are not sorted out by them.
  char first_chars[4] = {};
  std::size_t first_char_count = 0;
};

inline constexpr std::uint32_t empty_slot = ~std::uint32_t{0};
inline constexpr std::uint32_t no_group = ~std::uint32_t{0};
inline constexpr std::uint32_t several_groups = ~std::uint32_t{0} - 1;
inline constexpr std::size_t fingerprint_count = 4096;

RefinementIndex index_refinements(const SourceModel& model);

// Where the last lookup of each name ended: lookups mostly come in rising
// line order, and the next answer then lies at the same place or right after.
struct LookupHints {
  std::vector<std::uint32_t> position;  // per group, into entries_by_name
};

LookupHints start_lookups(const RefinementIndex& index);

// The index in the refinement table of the first entry, in table order, named
// exactly `name` whose enclosing function body spans `line`; -1 when there is
// none.
Index find_refinement(const SourceModel& model, const RefinementIndex& index, LookupHints& hints,
                      Index line, std::string_view name);

// Fails with "Refinement : '<name>' (in lines <later>, <first>) multiply
// declared" when a function body defines one name twice: the last such
// definition in the file, paired with the first of that name in its function.
Status check_duplicate_refinements(const SourceModel& model, const RefinementIndex& index);

inline std::size_t name_fingerprint(std::string_view name) {
  const auto first = static_cast<unsigned char>(name.front());
  const auto last = static_cast<unsigned char>(name.back());
  return (name.size() * 61 + first * 7 + last) & (fingerprint_count - 1);
}

// False when no refinement has the name `word` (not empty); true when one may.
inline bool may_name_refinement(const RefinementIndex& index, std::string_view word) {
  return index.fingerprint_groups[name_fingerprint(word)] != no_group;
}

// False when no refinement's name begins with `first` and `second`, the first
// two characters of a word (`second` is any character when the word has one);
// true when one may.
inline bool may_open_name(const RefinementIndex& index, unsigned char first, unsigned char second) {
  const unsigned pair = first | unsigned{second} << 8;
  return (index.openings[pair / 64] >> (pair % 64)) & 1;
}

}  // namespace rfpp
