// The block masks against the character tests they stand for, on blocks of
// every byte value and blocks dense in the characters the rules look for.
#include "util/char_classes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace rfpp {
namespace {

std::uint64_t expected_mask(const std::string& block, bool (*wanted)(char)) {
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < block_size; ++i) bits |= std::uint64_t{wanted(block[i])} << i;
  return bits;
}

TEST(CharClasses, BlockMasksMarkExactlyTheirCharacters) {
  std::mt19937 random(64);
  const std::string alphabet = "\n\"'/{}.\\_09aAzZ@[`{/:\x7f\x80\xff" + std::string(1, '\0');
  for (int round = 0; round < 2000; ++round) {
    std::string text(block_size, ' ');
    for (char& c : text) {
      c = round % 2 == 0 ? static_cast<char>(random() % 256) : alphabet[random() % alphabet.size()];
    }
    const Block block = load_block(text.data());
    ASSERT_EQ(char_mask(block, '\n'), expected_mask(text, [](char c) { return c == '\n'; }));
    ASSERT_EQ(char_mask(block, '\xff'), expected_mask(text, [](char c) { return c == '\xff'; }));
    ASSERT_EQ(any_char_mask(block, "\"'/{}"),
              expected_mask(text, [](char c) { return std::string_view("\"'/{}").find(c) != std::string_view::npos; }));
    ASSERT_EQ(identifier_mask(block), expected_mask(text, is_identifier_char));
    // Sets of zero to four characters, each taking only its own.
    const char set[] = {'_', '/', '\xff', 'a'};
    for (std::size_t count = 0; count <= 4; ++count) {
      std::uint64_t expected = 0;
      for (std::size_t i = 0; i < block_size; ++i) {
        expected |= std::uint64_t{std::find(set, set + count, text[i]) != set + count} << i;
      }
      ASSERT_EQ(few_chars_mask(block, few_chars(set, count)), expected) << count;
    }
  }
}

TEST(CharClasses, IdentifierEndStopsAtTheFirstOtherCharacterOrTheEnd) {
  // Runs of identifier characters of every length around the 16-character
  // steps, ended by characters next to the ranges, or cut by the end given.
  std::mt19937 random(17);
  const std::string ends = "/:@[`{ #%\x7f";
  const std::string inside = "_09azAZ$\x80\xff";
  for (std::size_t run = 0; run <= 40; ++run) {
    for (const char stop : ends) {
      std::string text(run, ' ');
      for (char& c : text) c = inside[random() % inside.size()];
      text += stop;
      text += std::string(20, 'a');
      EXPECT_EQ(identifier_end(text, 0, text.size()), run) << run;
      EXPECT_EQ(identifier_end(text, 0, run / 2), run / 2) << run;
      if (run > 0) {
        EXPECT_EQ(identifier_end(text, 1, text.size()), run) << run;
      }
    }
  }
}

}  // namespace
}  // namespace rfpp
