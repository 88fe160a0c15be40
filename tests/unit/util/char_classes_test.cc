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

TEST(CharClasses, CountsLines) {
  // Long enough for the per-lane counts to be summed several times, every
  // length around the first 64-character steps, and lengths around the
  // summing of the lanes (every 63 steps).
  std::mt19937 random(16);
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "\na\n.\n b"[random() % 7];
  const auto expected = [](std::string_view part) {
    LineCounts counts;
    for (std::size_t i = 0; i < part.size(); ++i) {
      if (part[i] != '\n') continue;
      ++counts.newlines;
      counts.starting_with += i + 1 < part.size() && part[i + 1] == '.';
    }
    return counts;
  };
  std::vector<std::size_t> sizes;
  for (std::size_t size = 0; size <= 200; ++size) sizes.push_back(size);
  for (const std::size_t round_end : {63 * 64, 2 * 63 * 64}) {
    for (std::size_t size = round_end - 2; size <= round_end + 3; ++size) sizes.push_back(size);
  }
  for (const std::size_t size : sizes) {
    const std::string_view part(text.data(), size);
    EXPECT_EQ(count_lines(part, '.').newlines, expected(part).newlines) << size;
    EXPECT_EQ(count_lines(part, '.').starting_with, expected(part).starting_with) << size;
  }
  EXPECT_EQ(count_lines(text, '.').newlines, expected(text).newlines);
  EXPECT_EQ(count_lines(text, '.').starting_with, expected(text).starting_with);
  EXPECT_EQ(count_lines(std::string(10000, '\n'), '.').newlines, 10000u);
}

}  // namespace
}  // namespace rfpp
