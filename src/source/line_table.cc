/*
 * Finds where each line of a text begins in two passes over its blocks: the first counts the
 * newlines, the second records the offset after each one.
 */
#include "source/line_table.h"

#include <utility>

#include "util/char_classes.h"
#include "util/huge_pages.h"

namespace rfpp {

LineTable list_lines(std::string_view text) {
  char spare[block_size];
  const auto newlines_at = [&](std::size_t base) { return char_mask(load_text_block(text, base, spare), '\n'); };
  // Counted first, so that the table takes its room once.
  std::size_t newlines = 0;
  for (std::size_t base = 0; base < text.size(); base += block_size) {
    newlines += static_cast<std::size_t>(__builtin_popcountll(newlines_at(base)));
  }
  std::vector<std::uint64_t> lines;
  reserve_in_huge_pages(lines, newlines + 1);
  lines.push_back(0);
  for (std::size_t base = 0; base < text.size(); base += block_size) {
    for (std::uint64_t found = newlines_at(base); found != 0; found &= found - 1) {
      // For "a\nbc" the newline at offset 1 gives the entries 0 and 2. A text that ends in a
      // newline gets a last, empty line that begins at the text's end.
      lines.push_back(base + lowest_bit(found) + 1);
    }
  }
  return LineTable(text, std::move(lines));
}

}  // namespace rfpp
