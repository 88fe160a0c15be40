#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "source/source_model.h"
#include "util/result.h"

namespace rfpp {

// The refinements of a source model grouped by name, for lookups by name and
// place, with filters that turn most words down before any lookup.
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

// Where the last lookup of each name ended: lookups mostly come in text
// order, and the next answer then lies at the same place or right after.
struct LookupHints {
  std::vector<std::uint32_t> position;  // per group, into entries_by_name
};

LookupHints start_lookups(const RefinementIndex& index);

// Fails with "Refinement : '<name>' (in lines <later>, <first>) multiply
// declared" when a function body defines one name twice: the last such
// definition in the file, paired with the first of that name in its function.
Status check_duplicate_refinements(const SourceModel& model, const RefinementIndex& index);

inline std::size_t name_fingerprint(std::string_view name) {
  const auto first = static_cast<unsigned char>(name.front());
  const auto last = static_cast<unsigned char>(name.back());
  return (name.size() * 61 + first * 7 + last) & (fingerprint_count - 1);
}

// False when no refinement's name begins with `first` and `second`, the first
// two characters of a word (`second` is any character when the word has one);
// true when one may.
inline bool may_open_name(const RefinementIndex& index, unsigned char first, unsigned char second) {
  const unsigned pair = first | unsigned{second} << 8;
  return (index.openings[pair / 64] >> (pair % 64)) & 1;
}

// Up to eight characters at `at` as one number.
inline std::uint64_t load_chars(const char* at, std::size_t count) {
  std::uint64_t chars = 0;
  std::memcpy(&chars, at, count);
  return chars;
}

// Whether two names hold the same characters: those of names of eight or
// more are compared eight at a time.
inline bool same_name(std::string_view a, std::string_view b) {
  const std::size_t size = a.size();
  if (b.size() != size) return false;
  if (size >= 8) {
    for (std::size_t k = 0; k + 8 < size; k += 8) {
      if (load_chars(a.data() + k, 8) != load_chars(b.data() + k, 8)) return false;
    }
    return load_chars(a.data() + size - 8, 8) == load_chars(b.data() + size - 8, 8);
  }
  for (std::size_t k = 0; k < size; ++k) {
    if (a[k] != b[k]) return false;
  }
  return true;
}

// The group named `name` among those whose names share its fingerprint, or
// no_group.
std::uint32_t group_by_slot(const SourceModel& model, const RefinementIndex& index, std::string_view name);

// The group of the refinements named `name`, or no_group when none is. Most
// words are turned down by their fingerprint; most names are found by it and
// one comparison, without hashing.
inline std::uint32_t group_named(const SourceModel& model, const RefinementIndex& index, std::string_view name) {
  if (name.empty() || index.fingerprint_groups.empty()) return no_group;
  const std::uint32_t group = index.fingerprint_groups[name_fingerprint(name)];
  if (group == several_groups) return group_by_slot(model, index, name);
  if (group == no_group) return no_group;
  const Refinement& first = model.refinements[index.entries_by_name[index.group_begin[group]]];
  return same_name(model.name_of(first), name) ? group : no_group;
}

// The index in the refinement table of the first entry of `group`, in table
// order, visible at text[at]; -1 when there is none.
inline Index visible_refinement(const SourceModel& model, const RefinementIndex& index, LookupHints& hints,
                                std::uint32_t group, std::size_t at) {
  // Function bodies follow one another through the file and share at most a
  // line, so in table order both bounds of the visibility ranges never
  // decrease. The first entry whose range does not end before `at` is then
  // the first visible one, if any is.
  const std::vector<Refinement>& refinements = model.refinements;
  const std::uint32_t* const entries = index.entries_by_name.data();
  const auto ends_before = [&refinements, at](std::uint32_t i) {
    return refinements[i].function_end < at;
  };
  const std::uint32_t first = index.group_begin[group];
  const std::uint32_t last = index.group_begin[group + 1];
  // The answer is where the last search ended or right after it, once the
  // writer has moved on to the next function body; else it is searched for.
  std::uint32_t& hint = hints.position[group];
  std::uint32_t k = hint;
  if (k != last && ends_before(entries[k])) ++k;
  if ((k != last && ends_before(entries[k])) || (k != first && !ends_before(entries[k - 1]))) {
    k = static_cast<std::uint32_t>(std::partition_point(entries + first, entries + last, ends_before) - entries);
  }
  hint = k;
  if (k == last) return -1;
  const Index r = entries[k];
  return refinements[static_cast<std::size_t>(r)].function_begin > at ? -1 : r;
}

// The index in the refinement table of the first entry, in table order, named
// exactly `name` and visible at text[at]; -1 when there is none.
inline Index find_refinement(const SourceModel& model, const RefinementIndex& index, LookupHints& hints,
                             std::size_t at, std::string_view name) {
  const std::uint32_t group = group_named(model, index, name);
  return group == no_group ? -1 : visible_refinement(model, index, hints, group, at);
}

}  // namespace rfpp
