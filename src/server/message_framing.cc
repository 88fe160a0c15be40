#include "server/message_framing.h"

#include <algorithm>
#include <charconv>

namespace rfpp {

namespace {

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The body size a header names: its Content-Length, a decimal number; -1
// when it names none or an unreadable one.
long long content_length(std::string_view header) {
  long long length = -1;
  while (!header.empty()) {
    const std::size_t end = header.find("\r\n");
    const std::string_view line = header.substr(0, end);
    header.remove_prefix(end == std::string_view::npos ? header.size() : end + 2);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return -1;
    if (!same_ignoring_case(trimmed(line.substr(0, colon)), "content-length")) continue;
    const std::string_view value = trimmed(line.substr(colon + 1));
    unsigned long long number = 0;
    const auto [end_of_number, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (error != std::errc() || end_of_number != value.data() + value.size() || value.empty()) return -1;
    length = number > FrameParser::max_body ? static_cast<long long>(FrameParser::max_body) + 1
                                            : static_cast<long long>(number);
  }
  return length;
}

constexpr std::string_view content_length_name = "content-length:";

// Where the next "Content-Length:" (any case) in text[from, ...) begins, or
// npos. (A body is followed by the next header directly.)
std::size_t header_name_at(std::string_view text, std::size_t from) {
  for (std::size_t at = from; at + content_length_name.size() <= text.size(); ++at) {
    if (same_ignoring_case(text.substr(at, content_length_name.size()), content_length_name)) return at;
  }
  return std::string_view::npos;
}

}  // namespace

FrameParser::Next FrameParser::next(std::string_view& body) {
  // The room a large message took is given back once it is read: a
  // document is opened once, and held in other forms from then on.
  // (Swapped with an empty string: assigning one keeps the room.)
  if (consumed_ == buffer_.size() && buffer_.capacity() > large_buffer) {
    std::string().swap(buffer_);
    consumed_ = 0;
  }
  // Taken-out bytes are dropped once they are the larger part; the room of
  // a large message goes with them when what is left is small.
  if (consumed_ > 0 && consumed_ * 2 >= buffer_.size()) {
    if (buffer_.capacity() > large_buffer && buffer_.size() - consumed_ <= large_buffer / 2) {
      std::string(buffer_, consumed_).swap(buffer_);
    } else {
      buffer_.erase(0, consumed_);
    }
    consumed_ = 0;
  }
  if (to_skip_ > 0) {
    const std::size_t skipped = std::min(to_skip_, buffer_.size() - consumed_);
    consumed_ += skipped;
    to_skip_ -= skipped;
    if (to_skip_ > 0) return Next::more;
  }
  if (resync_) {
    const std::size_t found = header_name_at(buffer_, consumed_);
    if (found == std::string::npos) {
      // What could be the beginning of the name is kept.
      consumed_ = std::max(consumed_, buffer_.size() - std::min(buffer_.size(), content_length_name.size() - 1));
      return Next::more;
    }
    consumed_ = found;
    resync_ = false;
  }
  if (!in_body_) {
    const std::size_t end = buffer_.find("\r\n\r\n", consumed_);
    if (end == std::string::npos) {
      // A header this long is no header: it is skipped up to its last line.
      if (buffer_.size() - consumed_ > 65536) {
        consumed_ = buffer_.size() - 3;
        resync_ = true;
        return Next::malformed;
      }
      return Next::more;
    }
    const long long length = content_length(std::string_view(buffer_).substr(consumed_, end - consumed_));
    if (length < 0) {
      // The next frame begins at the next Content-Length, which may stand
      // inside what was read as this header (after garbage on its line): the
      // search goes on from this header's second character.
      ++consumed_;
      resync_ = true;
      return Next::malformed;
    }
    consumed_ = end + 4;
    if (static_cast<std::size_t>(length) > max_body) {
      to_skip_ = static_cast<std::size_t>(length);
      return Next::malformed;
    }
    in_body_ = true;
    body_size_ = static_cast<std::size_t>(length);
    // Room for the whole body at once, not grown step by step (up to a
    // size that only a large document's message has).
    buffer_.reserve(consumed_ + std::min(body_size_, std::size_t{64} << 20));
  }
  if (buffer_.size() - consumed_ < body_size_) return Next::more;
  body = std::string_view(buffer_).substr(consumed_, body_size_);
  consumed_ += body_size_;
  in_body_ = false;
  return Next::message;
}

void append_frame(std::string& out, std::string_view body) {
  out += "Content-Length: ";
  out += std::to_string(body.size());
  out += "\r\n\r\n";
  out += body;
}

std::string frame_message(std::string_view body) {
  std::string frame;
  append_frame(frame, body);
  return frame;
}

}  // namespace rfpp
