// Copying into the output: every length around the steps the copy takes, and
// text collected in memory.
#include "util/output_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace rfpp {
namespace {

TEST(OutputBuffer, CopyCharsCopiesExactlyTheCharactersAsked) {
  std::string from(80, ' ');
  // Codes 33 to 112, all different, so a character copied from the wrong place shows.
  for (std::size_t i = 0; i < from.size(); ++i) from[i] = static_cast<char>('!' + i);
  for (std::size_t offset = 0; offset < 3; ++offset) {
    for (std::size_t size = 0; size <= 40; ++size) {
      // The copy ends at 2 + 40 = 42 at the latest, so at least 18 dots follow it, and a byte
      // written outside the range would replace one.
      std::string to(60, '.');
      copy_chars(to.data() + offset, from.data() + offset, size);
      const std::string expected =
          std::string(offset, '.') + from.substr(offset, size) + std::string(60 - offset - size, '.');
      ASSERT_EQ(to, expected) << "size " << size << " offset " << offset;
    }
  }
}

TEST(OutputBuffer, PiecesCollectInMemoryInOrder) {
  OutputBuffer out;
  std::string expected;
  // Sizes 0 to 70 add up to 2485 characters, with the letter changing from piece to piece so that
  // a swap shows.
  for (std::size_t size = 0; size <= 70; ++size) {
    const std::string piece(size, static_cast<char>('a' + size % 26));
    put(out, piece);
    expected += piece;
  }
  flush(out);
  EXPECT_EQ(out.memory, expected);
  EXPECT_EQ(out.error, 0);
}

}  // namespace
}  // namespace rfpp
