// The 16-bytes-at-a-time searches against their byte-by-byte forms, on text
// dense in the characters they look for, at every start and end offset, so
// that runs cross block boundaries and the ends of the text.
#include "driver/text_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace rfpp {
namespace {

std::string random_text(std::mt19937& random, std::size_t size) {
  const std::string alphabet = std::string("aZ_09 \n\t/\"'{}.*\\()\x80\xff\n.") + std::string(1, '\0');
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    // Long runs of one kind now and then, to cross whole blocks.
    const char c = alphabet[random() % alphabet.size()];
    text.append(random() % 8 == 0 ? 1 + random() % 40 : 1, c);
  }
  return text;
}

TEST(TextSearch, FastFormsAgreeWithPlainOnes) {
  std::mt19937 random(15);
  const std::string stop_sets[] = {"\n/\"'{}", "\n/", "\n", "\n\"\\", "\n'\\", "\n\"", "\xff", ""};
  for (int round = 0; round < 40; ++round) {
    const std::string text = random_text(random, 1 + random() % 120);
    for (std::size_t from = 0; from <= text.size(); ++from) {
      for (std::size_t end = from; end <= text.size(); end += 1 + random() % 5) {
        ASSERT_EQ(count_newlines(text, from, end), count_newlines_plain(text, from, end));
        for (const std::string& stops : stop_sets) {
          const StopSet set = stop_set(stops);
          ASSERT_EQ(find_first_of(text, from, end, set), find_first_of_plain(text, from, end, set));
        }
        ASSERT_EQ(count_line_starts(text, from, end, '.'), count_line_starts_plain(text, from, end, '.'));
      }
    }
  }
}

TEST(TextSearch, IdentifierMaskMarksExactlyIdentifierCharacters) {
#if RFPP_SSE2
  for (int first = 0; first < 256; first += 16) {
    char block[16];
    unsigned expected = 0;
    for (int i = 0; i < 16; ++i) {
      block[i] = static_cast<char>(first + i);
      if (is_identifier_char(block[i])) expected |= 1u << i;
    }
    EXPECT_EQ(identifier_mask(block), expected) << first;
  }
#endif
}

TEST(TextSearch, CountsNewlinesInLongText) {
  // Long enough for the per-lane counts to be summed several times.
  std::mt19937 random(16);
  const std::string text = random_text(random, 20000);
  for (const std::size_t from : {std::size_t{0}, std::size_t{1}, std::size_t{17}}) {
    ASSERT_EQ(count_newlines(text, from, text.size()), count_newlines_plain(text, from, text.size()));
    ASSERT_EQ(count_line_starts(text, from, text.size(), '.'),
              count_line_starts_plain(text, from, text.size(), '.'));
  }
  const std::string newlines(10000, '\n');
  EXPECT_EQ(count_newlines(newlines, 0, newlines.size()), 10000u);
}

}  // namespace
}  // namespace rfpp
