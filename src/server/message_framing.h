#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rfpp {

// The frames of the Language Server Protocol's base protocol: a header of
// "Name: value" lines, each ended by "\r\n", an empty line, then a body of
// as many bytes as the Content-Length header says.
//
// Bytes are fed in as they arrive, and frames taken out one by one.
class FrameParser {
 public:
  enum class Next {
    message,    // `body` shows the next frame's body (until the next feed() or next())
    malformed,  // a header was unreadable; it was skipped
    more,       // no complete frame yet: feed more bytes
  };

  // Bodies longer than this are malformed frames (and skipped whole).
  static constexpr std::size_t max_body = std::size_t{1} << 28;
  // A buffer larger than this is freed when it has been read to its end.
  static constexpr std::size_t large_buffer = std::size_t{1} << 20;

  void feed(std::string_view bytes) { buffer_.append(bytes); }
  Next next(std::string_view& body);

  // Whether bytes are waiting that may hold the next frame.
  bool has_bytes() const { return buffer_.size() > consumed_; }
  // The room the bytes take.
  std::size_t room() const { return buffer_.capacity(); }

 private:
  std::string buffer_;
  std::size_t consumed_ = 0;  // bytes of buffer_ already taken out
  // The body of a frame whose header is read, still arriving; its size.
  bool in_body_ = false;
  std::size_t body_size_ = 0;
  // After a header that named a size past max_body: bytes still to skip.
  std::size_t to_skip_ = 0;
  // After an unreadable header: bytes are skipped up to the next
  // Content-Length.
  bool resync_ = false;
};

// The frame that carries `body`, appended to `out` (framed in place: a
// document's text is the larger part of a message); and as a text of its own.
void append_frame(std::string& out, std::string_view body);
std::string frame_message(std::string_view body);

}  // namespace rfpp
