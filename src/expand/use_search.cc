#include "expand/use_search.h"

#include <algorithm>

namespace rfpp {

namespace {

// ASCII letters and digits: three pairs of a table lookup.
constexpr CharSet letters_and_digits = [] {
  CharSet set{};
  for (int c = 0; c < 256; ++c) {
    set[static_cast<std::size_t>(c)] = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  }
  return set;
}();

// The classes the use search tells apart by table lookups, where the
// processor can: the first characters of names, and the letters and digits;
// or, when those take more bits than the tables hold, identifier characters.
std::optional<ByteClasses> use_classes(const RefinementIndex& index) {
  std::optional<ByteClasses> classes = ByteClasses::make({index.first_char_set(), letters_and_digits});
  return classes ? classes : ByteClasses::make({identifier_chars});
}

}  // namespace

UseSearch::UseSearch(const RefinementIndex& index)
    : index_(index),
      text_(index.model().text),
      first_chars_(few_chars(index.first_chars(), index.first_char_count())),
      classes_(use_classes(index)) {}

void UseSearch::look_through(std::size_t begin, std::size_t end) {
  const std::string_view text = text_;
  first_block_ = begin / block_size;
  const std::size_t blocks = (end + block_size - 1) / block_size - first_block_;
  // Kept from one call to the next: the table is only grown, never cleared.
  if (places_.size() < blocks) places_.resize(blocks);
  const std::uint64_t* const mask = index_.model().mask.data();
  std::uint64_t* const places = places_.data();
  const std::size_t first_block = first_block_;
  char spare[block_size];
  // Fills the table with the places found in each block by `places_in`,
  // chosen once for all blocks.
  const auto fill = [&](auto places_in) {
    for (std::size_t k = 0; k < blocks; ++k) {
      const std::size_t block = first_block + k;
      places[k] = places_in(load_text_block(text, block * block_size, spare)) & ~mask[block];
    }
  };
  // Whether the character before the first block is an identifier character
  // (with two classes, a wider test than the letters and digits carried from
  // block to block: it keeps out only places that next() turns down).
  std::uint64_t carry = first_block > 0 && is_identifier_char(text[first_block * block_size - 1]) ? 1 : 0;
  if (classes_) {
    // Where a use may begin: with two classes, a first character of a name
    // that follows no letter or digit (next() looks at the character before
    // again); with identifier characters alone, the start of each
    // identifier. For the whole blocks at once; the last block may lie
    // partly past the text.
    const std::size_t whole = std::min(blocks, text.size() / block_size - first_block);
    if (whole > 0) classes_->find_starts(text.data() + first_block * block_size, whole, carry, places);
    if (whole < blocks)
      classes_->find_starts(text_block(text, (first_block + whole) * block_size, spare), 1, carry, places + whole);
    for (std::size_t k = 0; k < blocks; ++k) places[k] &= ~mask[first_block + k];
    return;
  }
  if (index_.first_char_count() > 4) {
    fill([&carry](const Block& bytes) {
      const std::uint64_t identifiers = identifier_mask(bytes);
      const std::uint64_t starts = identifiers & ~((identifiers << 1) | carry);
      carry = identifiers >> 63;
      return starts;
    });
    return;
  }
  const FewChars& chars = first_chars_;
  with_char_count(chars, [&](auto count) {
    fill([&chars](const Block& bytes) { return few_chars_mask<decltype(count)::value>(bytes, chars); });
  });
}

}  // namespace rfpp
