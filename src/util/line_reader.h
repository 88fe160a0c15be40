#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace rfpp {

// The lines of a file open for reading at a descriptor, read a block at a
// time: memory stays within `limit` however long the file. A line longer
// than that comes in pieces of at most `limit` characters.
class LineReader {
 public:
  struct Piece {
    std::string_view text;   // with its newline, when it ends the line
    bool continues = false;  // a later piece of a line longer than the limit
  };

  LineReader(int descriptor, std::size_t limit);

  // The next line or piece (valid until the next call); false at the end of
  // the file or on a read error (`failed()` then tells).
  bool next(Piece& piece);
  bool failed() const { return failed_; }

 private:
  int descriptor_;
  std::size_t limit_;
  std::unique_ptr<char[]> buffer_;
  std::size_t begin_ = 0;  // of what is not handed out yet
  std::size_t end_ = 0;    // of what was read
  bool at_end_ = false;
  bool failed_ = false;
  bool in_line_ = false;  // the last piece did not end its line
};

}  // namespace rfpp
