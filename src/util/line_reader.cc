/*
 * Hands out lines as views into one buffer of fixed size. Each call looks for a newline among the
 * bytes held from begin_ to end_, and reads more only when these make no piece yet.
 */
#include "util/line_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace rfpp {

LineReader::LineReader(int descriptor, std::size_t limit)
    : descriptor_(descriptor), limit_(limit < 1 ? 1 : limit), buffer_(std::make_unique_for_overwrite<char[]>(limit_)) {}

bool LineReader::next(Piece& piece) {
  for (;;) {
    const char* const begin = buffer_.get() + begin_;
    const std::size_t held = end_ - begin_;
    const void* const newline = std::memchr(begin, '\n', held);
    // With a limit of 4, "abcdef\n" comes as "abcd" and then "ef\n", the second marked as
    // continuing.
    if (newline != nullptr || (at_end_ && held > 0) || held == limit_) {
      const std::size_t size =
          newline != nullptr ? static_cast<std::size_t>(static_cast<const char*>(newline) - begin) + 1 : held;
      piece = {std::string_view(begin, size), in_line_};
      in_line_ = newline == nullptr;
      begin_ += size;
      return true;
    }
    if (at_end_) return false;
    // What is left moves to the front; the room after it is filled.
    std::memmove(buffer_.get(), begin, held);
    begin_ = 0;
    end_ = held;
    // Fewer than limit_ bytes are held here, so there is room to read into and a result of 0 means
    // the end.
    const ssize_t got = ::read(descriptor_, buffer_.get() + end_, limit_ - end_);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failed_ = true;
    if (got <= 0) {
      at_end_ = true;
      continue;
    }
    end_ += static_cast<std::size_t>(got);
  }
}

}  // namespace rfpp
