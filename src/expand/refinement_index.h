#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "source/source_model.h"
#include "util/char_classes.h"
#include "util/result.h"

namespace rfpp {

// Where a name lies in memory.
struct NameInText {
  const char* data;
  std::size_t size;

  std::string_view view() const { return {data, size}; }
};

// The refinements of a source model grouped by name, for lookups by name and
// place, with filters that turn most words down before any lookup.
struct RefinementIndex {
  // Indices into the refinement table, grouped by name, in table order within
  // a group, one per entry of the table. (A table holds far fewer than 2^32
  // entries.)
  std::unique_ptr<std::uint32_t[]> entries_by_name;
  // Per distinct name: where its entries begin in entries_by_name; one more
  // entry marks the end of the last group.
  std::vector<std::uint32_t> group_begin;
  // Open addressing over the names: a group, or empty_slot.
  std::vector<std::uint32_t> slots;
  // Per cheap fingerprint of how a name begins (its first two characters,
  // or its one): the one group whose name begins so, no_group, or
  // several_groups. Most words are turned down here, and most names found
  // by it and one comparison, before even their end is looked for. Only
  // names of identifier characters are here: no word can be another.
  std::vector<std::uint32_t> prefix_groups;
  // Per fingerprint whose entry in prefix_groups is a group: that group's
  // name, in the text (the entries of other fingerprints are not to be read).
  std::unique_ptr<NameInText[]> prefix_names;
  // The identifier characters names begin with while they are at most four;
  // beyond that, first_char_count is 5 and words are not sorted out by them.
  char first_chars[4] = {};
  std::size_t first_char_count = 0;
};

inline constexpr std::uint32_t empty_slot = ~std::uint32_t{0};
inline constexpr std::uint32_t no_group = ~std::uint32_t{0};
inline constexpr std::uint32_t several_groups = ~std::uint32_t{0} - 1;
inline constexpr unsigned fingerprint_bits = 12;
inline constexpr std::size_t fingerprint_count = std::size_t{1} << fingerprint_bits;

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

// The fingerprint of a word or name that begins with `first` and goes on
// with `second`, or, when it has one character, with 0 for `second`.
inline std::size_t prefix_fingerprint(unsigned char first, unsigned char second) {
  return ((first | unsigned{second} << 8) * 0x9E3779B1u) >> (32 - fingerprint_bits);
}

// Up to eight characters at `at` as one number.
inline std::uint64_t load_chars(const char* at, std::size_t count) {
  std::uint64_t chars = 0;
  std::memcpy(&chars, at, count);
  return chars;
}

// Whether text[0, size) at `a` and at `b` hold the same characters: eight
// at a time when there are eight or more.
inline bool same_chars(const char* a, const char* b, std::size_t size) {
  if (size >= 8) {
    // The last eight, then the rest from the front: most names are short.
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

// The group named `name`, found by its hash, or no_group.
std::uint32_t group_by_slot(const SourceModel& model, const RefinementIndex& index, std::string_view name);

// The group of the refinements named by the word that begins at
// text[begin], an identifier character, and runs up to the first other
// character or `end`, whichever comes first; no_group when none is. Sets
// `word_end` where the word ends when a group is found. Most words are
// turned down by how they begin; most names are found by that and one
// comparison, without looking for their end first.
inline std::uint32_t group_of_word(const SourceModel& model, const RefinementIndex& index, std::string_view text,
                                   std::size_t begin, std::size_t end, std::size_t& word_end) {
  const auto first = static_cast<unsigned char>(text[begin]);
  const auto next = begin + 1 < end ? static_cast<unsigned char>(text[begin + 1]) : 0;
  const std::size_t fingerprint = prefix_fingerprint(first, is_identifier_char(next) ? next : 0);
  const std::uint32_t group = index.prefix_groups[fingerprint];
  if (group == no_group) return no_group;
  if (group == several_groups) {
    word_end = identifier_end(text, begin + 1, end);
    return group_by_slot(model, index, slice(text, begin, word_end));
  }
  // The one name that begins so, if it is the word.
  const NameInText name = index.prefix_names[fingerprint];
  if (name.size > end - begin || !same_chars(text.data() + begin, name.data, name.size)) return no_group;
  word_end = begin + name.size;
  return word_end < end && is_identifier_char(text[word_end]) ? no_group : group;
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
  const std::uint32_t* const entries = index.entries_by_name.get();
  const auto ends_before = [&refinements, at](std::uint32_t i) {
    return refinements[i].function_end < at;
  };
  const std::uint32_t first = index.group_begin[group];
  const std::uint32_t last = index.group_begin[group + 1];
  // The answer is where the last search ended or right after it, once the
  // writer has moved on to the next function body; else it is searched for.
  std::uint32_t& hint = hints.position[group];
  std::uint32_t k = hint;
  bool found = true;
  if (k != last && ends_before(entries[k])) {
    ++k;
    found = k == last || !ends_before(entries[k]);
  } else {
    found = k == first || ends_before(entries[k - 1]);
  }
  if (!found) {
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
  if (name.empty() || !is_identifier_char(name[0]) || index.prefix_groups.empty()) return -1;
  std::size_t word_end = 0;
  const std::uint32_t group = group_of_word(model, index, name, 0, name.size(), word_end);
  return group == no_group || word_end != name.size() ? -1 : visible_refinement(model, index, hints, group, at);
}

}  // namespace rfpp
