#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "expand/name_table.h"
#include "source/source_model.h"
#include "util/byte_classes.h"
#include "util/char_classes.h"
#include "util/result.h"

namespace rfpp {

// The refinements of a source model grouped by name, for lookups by name and
// place, and the check for names defined twice in one function body. Keeps
// a reference to the model, which must outlive it.
class RefinementIndex {
 public:
  static constexpr std::uint32_t no_group = ~std::uint32_t{0};

  explicit RefinementIndex(const SourceModel& model);

  const SourceModel& model() const { return *model_; }

  // Fails with the multiply-declared message when a function body defines
  // one name twice: the last such definition in the file, paired with the
  // first of that name in its function.
  Status check_duplicates() const;

  // The refinement (an index into the model's table) that a word naming
  // `name` uses at text[at]: the first in table order of that name whose
  // function body holds `at`; -1 when there is none.
  Index named_at(std::string_view name, std::size_t at) const;

  // The refinement that the word beginning at text[at] uses there, or -1
  // (also where no word begins, in a comment or a literal, in a definition's
  // header, and for a member or qualified name with C++'s function bodies).
  Index use_at(std::size_t at) const;

  // For a search through the text in order, word by word.

  // Where the last lookup of each group ended: lookups mostly come in text
  // order, and the next answer then lies at the same place or right after.
  struct Lookups {
    std::vector<std::uint32_t> position;  // per group, into entries_by_name_
  };
  Lookups start_lookups() const { return {{group_begin_.begin(), group_begin_.end()}}; }

  // The identifier characters names begin with, while there are at most four
  // of them; else first_char_count() is 5 and words are not sorted out so.
  std::size_t first_char_count() const { return first_char_count_; }
  const char* first_chars() const { return first_chars_; }
  // All the characters names begin with.
  const CharSet& first_char_set() const { return first_char_set_; }

  // The group of the refinements named by the word that begins at
  // text[begin], an identifier character, and runs up to the first other
  // character or `end`, whichever comes first; no_group when none is. Sets
  // `word_end` where the word ends when a group is found.
  std::uint32_t group_of_word(std::string_view text, std::size_t begin, std::size_t end, std::size_t& word_end) const;

  // The first refinement of `group`, in table order, visible at text[at];
  // -1 when there is none.
  Index visible_refinement(std::uint32_t group, std::size_t at, Lookups& lookups) const;

 private:
  static constexpr std::uint32_t several_groups = ~std::uint32_t{0} - 1;
  static constexpr unsigned fingerprint_bits = 12;
  static constexpr std::size_t fingerprint_count = std::size_t{1} << fingerprint_bits;

  // The fingerprint of a word or name that begins with `first` and goes on
  // with `second`, or, when it has one character, with 0 for `second`.
  static std::size_t prefix_fingerprint(unsigned char first, unsigned char second) {
    return ((first | unsigned{second} << 8) * 0x9E3779B1u) >> (32 - fingerprint_bits);
  }

  std::string_view group_name(std::uint32_t group) const {
    return model_->name_of(model_->refinements[entries_by_name_[group_begin_[group]]]);
  }
  std::uint32_t group_named(std::string_view name) const;
  void add_to_filters(std::string_view name, std::uint32_t group);
  // The first entry of `group` whose function body does not end before `at`.
  std::uint32_t first_not_ending_before(std::uint32_t group, std::size_t at) const;

  struct NameInText {
    const char* data;
    std::size_t size;
  };

  const SourceModel* model_;
  // Indices into the refinement table, grouped by name, in table order within
  // a group, one per entry of the table. (A table holds far fewer than 2^32
  // entries.)
  std::unique_ptr<std::uint32_t[]> entries_by_name_;
  // Per group: where its entries begin in entries_by_name_; one more entry
  // marks the end of the last group.
  std::vector<std::uint32_t> group_begin_;
  NameTable names_;
  // Per fingerprint of how a name begins (its first two characters, or its
  // one): the one group whose name begins so, no_group, or several_groups.
  // Most words are turned down here, and most names found by it and one
  // comparison before their end is looked for: 5 % of the instructions on
  // sources of many functions, against hashing every word. Only names of
  // identifier characters are here: no word can be another.
  std::vector<std::uint32_t> prefix_groups_;
  // Per fingerprint whose entry in prefix_groups_ is a group: that group's
  // name, read at once by the comparison (1 %).
  std::unique_ptr<NameInText[]> prefix_names_;
  char first_chars_[4] = {};
  std::size_t first_char_count_ = 0;
  CharSet first_char_set_{};
};

// Inlined into the word search, which calls them for most words (2 %).

inline std::uint32_t RefinementIndex::group_of_word(std::string_view text, std::size_t begin, std::size_t end,
                                                    std::size_t& word_end) const {
  const auto first = static_cast<unsigned char>(text[begin]);
  const auto next = begin + 1 < end ? static_cast<unsigned char>(text[begin + 1]) : 0;
  const std::size_t fingerprint = prefix_fingerprint(first, is_identifier_char(next) ? next : 0);
  const std::uint32_t group = prefix_groups_[fingerprint];
  if (group == no_group) return no_group;
  if (group == several_groups) {
    word_end = identifier_end(text, begin + 1, end);
    return group_named(slice(text, begin, word_end));
  }
  // The one name that begins so, if it is the word.
  const NameInText name = prefix_names_[fingerprint];
  if (name.size > end - begin || !same_chars(text.data() + begin, name.data, name.size)) return no_group;
  word_end = begin + name.size;
  return word_end < end && is_identifier_char(text[word_end]) ? no_group : group;
}

inline Index RefinementIndex::visible_refinement(std::uint32_t group, std::size_t at, Lookups& lookups) const {
  // Function bodies follow one another through the file and share at most a
  // line, so in table order both bounds of the visibility ranges never
  // decrease. The first entry whose range does not end before `at` is then
  // the first visible one, if any is.
  const std::vector<Refinement>& refinements = model_->refinements;
  const std::uint32_t* const entries = entries_by_name_.get();
  const auto ends_before = [&refinements, at](std::uint32_t i) { return refinements[i].function_end < at; };
  const std::uint32_t first = group_begin_[group];
  const std::uint32_t last = group_begin_[group + 1];
  // The answer is where the last search ended or right after it, once the
  // writer has moved on to the next function body; else it is searched for.
  std::uint32_t& hint = lookups.position[group];
  std::uint32_t k = hint;
  bool found = true;
  if (k != last && ends_before(entries[k])) {
    ++k;
    found = k == last || !ends_before(entries[k]);
  } else {
    found = k == first || ends_before(entries[k - 1]);
  }
  if (!found) k = first_not_ending_before(group, at);
  hint = k;
  if (k == last) return -1;
  const Index r = entries[k];
  return refinements[static_cast<std::size_t>(r)].function_begin > at ? -1 : r;
}

}  // namespace rfpp
