#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "expand/refinement_index.h"
#include "util/byte_classes.h"
#include "util/char_classes.h"

namespace rfpp {

// A word of the source: a maximal run of identifier characters, and the
// group of the refinements it names.
struct Word {
  std::size_t begin;
  std::size_t end;
  std::uint32_t group;
};

// The search for words that may be uses, in the function bodies that define
// refinements (elsewhere no word can name one).
class UseSearch {
 public:
  explicit UseSearch(const RefinementIndex& index);

  // Finds the places where a use may begin in text[begin, end), which must
  // hold all the text that next() is then asked about. The caller passes the
  // lines of function bodies that define refinements, bodies that share a
  // line taken together: a use names a refinement visible on its line, whose
  // body, with the uses in it, lies in the same function body.
  void look_through(std::size_t begin, std::size_t end);

  // The next word of text[from, end) that may be a use, cut off at `end`;
  // false when there is none. A word may be a use when it names a refinement
  // and is not in a comment or a literal (those begin and end at characters
  // that are not identifier characters, so a word is masked as a whole or
  // not at all).
  bool next(std::size_t from, std::size_t end, Word& word) const;

 private:
  const RefinementIndex& index_;
  std::string_view text_;
  // The first characters of names, while there are at most four: then only
  // the places of these characters are looked at (5 to 8 % of the
  // instructions on sources with refinements), else the starts of words.
  FewChars first_chars_;
  // The classes that give the places, where the processor can tell them
  // apart by table lookups.
  std::optional<ByteClasses> classes_;
  // The places where a use may begin in the text looked through last, per
  // block of 64 characters from block number first_block_ on, bit i for the
  // block's character i, comments and literals left out. Classified in one
  // pass before its words are looked up, and read again by every frame that
  // takes up the text after a body (1 % against classifying a block each time
  // it is searched).
  std::size_t first_block_ = 0;
  std::vector<std::uint64_t> places_;
};

inline bool UseSearch::next(std::size_t from, std::size_t end, Word& word) const {
  if (from >= end) return false;
  std::size_t block = from / block_size;
  std::uint64_t places = places_[block - first_block_] & bits_from(from);
  for (;;) {
    while (places == 0) {
      ++block;
      if (block * block_size >= end) return false;
      places = places_[block - first_block_];
    }
    word.begin = block * block_size + lowest_bit(places);
    places &= places - 1;
    if (word.begin >= end) return false;
    // A word begins after a character that is not an identifier character.
    if (word.begin > 0 && is_identifier_char(text_[word.begin - 1])) continue;
    word.group = index_.group_of_word(text_, word.begin, end, word.end);
    if (word.group != RefinementIndex::no_group) return true;
  }
}

}  // namespace rfpp
