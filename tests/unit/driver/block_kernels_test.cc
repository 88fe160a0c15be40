// Each kernel's masks against the character tests they stand for, for the
// portable kernels and, where the processor runs them, the wide ones.
#include "driver/block_kernels.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "driver/text_search.h"

namespace rfpp {
namespace {

std::uint64_t expected_mask(const std::string& block, bool (*wanted)(char)) {
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < 64; ++i) bits |= std::uint64_t{wanted(block[i])} << i;
  return bits;
}

void expect_right_masks(bool portable) {
  use_portable_block_kernels(portable);
  const BlockKernels& simd = kernels();
  std::mt19937 random(64);
  // Every byte value, the ends of each range among them.
  const std::string alphabet = "\n\"'/{}.\\_09aAzZ@[`{/:\x7f\x80\xff" + std::string(1, '\0');
  for (int round = 0; round < 2000; ++round) {
    std::string block(64, ' ');
    for (char& c : block) {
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
    ASSERT_EQ(simd.newlines(block.data()), classes.newline);
    ASSERT_EQ(simd.identifier_chars(block.data()), expected_mask(block, is_identifier_char));
  }
}

TEST(BlockKernels, PortableMasksAreRight) { expect_right_masks(true); }

TEST(BlockKernels, WideMasksAreRight) {
  if (!wide_block_kernels_available()) GTEST_SKIP() << "the processor has no wide kernels";
  expect_right_masks(false);
  use_portable_block_kernels(false);
}

}  // namespace
}  // namespace rfpp
