// Each kernel's masks against the character tests they stand for, for the
// portable kernels and, where the processor runs them, the wide ones.
#include "driver/block_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "driver/text_search.h"

namespace rfpp {
namespace {

// Bit i stands for byte i of the block, lowest bit first: a match at index 3 alone gives 8. Only
// the first 64 bytes are read, though callers pass 65.
std::uint64_t expected_mask(const std::string& block, bool (*wanted)(char)) {
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < 64; ++i) bits |= std::uint64_t{wanted(block[i])} << i;
  return bits;
}

// Selects the kernels before fetching them, since kernels() returns the set chosen at that moment.
// The choice is shared state and is not put back afterwards.
void expect_right_masks(bool portable) {
  use_portable_block_kernels(portable);
  const BlockKernels& simd = kernels();
  // The fixed seed gives the same blocks on each run, so a failure can be repeated.
  std::mt19937 random(64);
  PairFilter filter{};
  // About a third of the entries get one bit out of eight and the rest stay 0, so both matching
  // and failing pairs turn up.
  for (unsigned char& bits : filter.first) bits = random() % 3 == 0 ? 1u << (random() % 8) : 0;
  for (unsigned char& bits : filter.second) bits = random() % 3 == 0 ? 1u << (random() % 8) : 0;
  // Every byte value, the ends of each range among them.
  const std::string alphabet = "\n\"'/{}.\\_09aAzZ@[`{/:\x7f\x80\xff" + std::string(1, '\0');
  for (int round = 0; round < 2000; ++round) {
    // The 65th byte is there for the pair that starts at index 63.
    std::string block(65, ' ');
    for (char& c : block) {
      // Even rounds draw from all byte values; odd rounds draw from the alphabet, so that the
      // wanted characters come up often.
      c = round % 2 == 0 ? static_cast<char>(random() % 256) : alphabet[random() % alphabet.size()];
    }
    ScanClasses classes{};
    simd.scan_classes(block.data(), classes);
    ASSERT_EQ(classes.newline, expected_mask(block, [](char c) { return c == '\n'; }));
    ASSERT_EQ(classes.double_quote, expected_mask(block, [](char c) { return c == '"'; }));
    ASSERT_EQ(classes.single_quote, expected_mask(block, [](char c) { return c == '\''; }));
    ASSERT_EQ(classes.slash, expected_mask(block, [](char c) { return c == '/'; }));
    ASSERT_EQ(classes.open_brace, expected_mask(block, [](char c) { return c == '{'; }));
    ASSERT_EQ(classes.close_brace, expected_mask(block, [](char c) { return c == '}'; }));
    ASSERT_EQ(classes.dot, expected_mask(block, [](char c) { return c == '.'; }));
    ASSERT_EQ(classes.backslash, expected_mask(block, [](char c) { return c == '\\'; }));
    // classes.newline was checked against the character test above, so it can serve as the
    // expected value here.
    ASSERT_EQ(simd.newlines(block.data()), classes.newline);
    ASSERT_EQ(simd.newline_count(block.data()),
              static_cast<std::size_t>(std::count(block.begin(), block.begin() + 64, '\n')));
    ASSERT_EQ(simd.identifier_chars(block.data()), expected_mask(block, is_identifier_char));
    // A pair passes when the entries of its two bytes share a bit: 4 and 4 pass, 4 and 2 do not.
    // The tables are indexed by the low seven bits, so byte 0xff uses entry 127.
    std::uint64_t pairs = 0;
    for (std::size_t i = 0; i < 64; ++i) {
      const auto first = static_cast<unsigned char>(block[i]) & 127u;
      const auto second = static_cast<unsigned char>(block[i + 1]) & 127u;
      pairs |= std::uint64_t{(filter.first[first] & filter.second[second]) != 0} << i;
    }
    // The portable kernel filters nothing out.
    ASSERT_EQ(simd.filtered_pairs(block.data(), filter), portable ? ~std::uint64_t{0} : pairs);
  }
}

TEST(BlockKernels, PortableMasksAreRight) { expect_right_masks(true); }

TEST(BlockKernels, WideMasksAreRight) {
  // Comes before the wide kernels are selected, so a processor without them skips the test.
  if (!wide_block_kernels_available()) GTEST_SKIP() << "the processor has no wide kernels";
  expect_right_masks(false);
  use_portable_block_kernels(false);
}

}  // namespace
}  // namespace rfpp
