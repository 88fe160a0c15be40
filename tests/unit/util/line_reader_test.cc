/*
 * Passes text through a LineReader by way of an in-memory file and compares the pieces that come
 * out. Small cases with limits of 4 and 1 fix how lines are cut, and then 5000 lines check that
 * nothing is lost where reads cross lines.
 */
#include "util/line_reader.h"

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rfpp {
namespace {

// The pieces of `text` as the reader gives them, a later piece of a line
// marked with '+'.
std::vector<std::string> pieces_of(const std::string& text, std::size_t limit) {
  const int descriptor = ::memfd_create("capture", MFD_CLOEXEC);
  EXPECT_GE(descriptor, 0);
  // Writing leaves the file offset at the end, so it must go back to 0 or the reader would find
  // nothing.
  EXPECT_EQ(::write(descriptor, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::lseek(descriptor, 0, SEEK_SET);
  LineReader reader(descriptor, limit);
  std::vector<std::string> pieces;
  for (LineReader::Piece piece; reader.next(piece);) {
    std::string entry(piece.continues ? 1 : 0, '+');
    entry += piece.text;
    pieces.push_back(std::move(entry));
  }
  EXPECT_FALSE(reader.failed());
  ::close(descriptor);
  return pieces;
}

TEST(LineReader, GivesLinesAndLongOnesInPiecesWithinItsLimit) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t limit;
    std::vector<std::string> pieces;
  };
  // The newline counts toward the limit: "abc" and its newline just fill 4, while the 11 bytes of
  // "abcdefghij" with its newline split into 4, 4 and 3.
  const Case cases[] = {
      {"nothing", "", 4, {}},
      {"lines", "a\nbc\n\nd\n", 4, {"a\n", "bc\n", "\n", "d\n"}},
      {"a last line without newline", "a\nbc", 4, {"a\n", "bc"}},
      {"a line of the limit with its newline", "abc\nd", 4, {"abc\n", "d"}},
      {"a longer line in pieces", "abcdefghij\nk\n", 4, {"abcd", "+efgh", "+ij\n", "k\n"}},
      {"a longer last line", "abcdefgh", 4, {"abcd", "+efgh"}},
      {"a limit of one", "ab\n", 1, {"a", "+b", "+\n"}},
  };
  for (const Case& c : cases) EXPECT_EQ(pieces_of(c.text, c.limit), c.pieces) << c.name;
  // Blocks of the file cross lines anywhere.
  std::string many;
  std::vector<std::string> lines;
  for (int i = 0; i < 5000; ++i) {
    // At most 96 + 4 + 1 = 101 bytes, far below the limit of 4096, so no piece gets a '+'.
    lines.push_back(std::string(static_cast<std::size_t>(i % 97), 'x') + std::to_string(i) + "\n");
    many += lines.back();
  }
  EXPECT_EQ(pieces_of(many, 4096), lines);
}

}  // namespace
}  // namespace rfpp
