#include "expand/use_search.h"

namespace rfpp {

UseSearch::UseSearch(const RefinementIndex& index)
    : index_(index),
      text_(index.model().text),
      first_chars_(few_chars(index.first_chars(), index.first_char_count())) {}

void UseSearch::look_through(std::size_t begin, std::size_t end) {
  const std::string_view text = text_;
  first_block_ = begin / block_size;
  places_.resize((end + block_size - 1) / block_size - first_block_);
  const std::uint64_t* const mask = index_.model().mask.data();
  std::uint64_t* const places = places_.data();
  const std::size_t blocks = places_.size();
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
  if (index_.first_char_count() > 4) {
    // Whether the character before the block is an identifier character.
    std::uint64_t carry = first_block > 0 && is_identifier_char(text[first_block * block_size - 1]) ? 1 : 0;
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
