#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace rfpp {

// Text being written: characters collect in `staged`, which goes to
// `descriptor` whenever it is full; a text too long for it goes straight
// through. With no descriptor (-1) everything sent collects in `memory`, or
// goes nowhere when `discard` is set.
struct OutputBuffer {
  int descriptor = -1;
  std::string memory;
  // Without a descriptor: the most `memory` may hold, or, when discarding,
  // the most characters sent on; more is an error (EFBIG).
  std::size_t memory_limit = static_cast<std::size_t>(-1);
  int error = 0;                   // errno of the first failed write, 0 while all went well
  std::size_t sent = 0;            // characters sent on so far, staged ones not counted
  bool discard = false;            // text sent on goes nowhere
  std::unique_ptr<char[]> staged;  // made when first needed, never cleared
  std::size_t staged_capacity = 0;
  std::size_t staged_size = 0;
};

// How many more characters `out` can stage.
inline std::size_t staging_room(const OutputBuffer& out) { return out.staged_capacity - out.staged_size; }

// How many characters have been added to `out` so far.
inline std::size_t written(const OutputBuffer& out) { return out.sent + out.staged_size; }

// Sends the staged characters on, and then `size` characters at `data`.
// After a failure nothing more is sent.
void send_through(OutputBuffer& out, const char* data, std::size_t size);

// Copies the `size` characters at `from`, from N to 2 N of them, to `to` as
// their first N and their last N, which overlap when they must.
template <std::size_t N>
inline void copy_both_ends(char* to, const char* from, std::size_t size) {
  char head[N];
  char tail[N];
  std::memcpy(head, from, N);
  std::memcpy(tail, from + size - N, N);
  std::memcpy(to, head, N);
  std::memcpy(to + size - N, tail, N);
}

// Copies `size` characters from `from` to `to`, as memcpy does; those of a
// short text, most often copied, without a call (2.6 % of the instructions
// on sources of many functions).
inline void copy_chars(char* to, const char* from, std::size_t size) {
  if (size > 32) {
    std::memcpy(to, from, size);
  } else if (size >= 16) {
    copy_both_ends<16>(to, from, size);
  } else if (size >= 8) {
    copy_both_ends<8>(to, from, size);
  } else if (size >= 4) {
    copy_both_ends<4>(to, from, size);
  } else {
    for (std::size_t i = 0; i < size; ++i) to[i] = from[i];
  }
}

// Adds `text` to the output.
inline void put(OutputBuffer& out, std::string_view text) {
  if (text.size() <= staging_room(out)) {
    copy_chars(out.staged.get() + out.staged_size, text.data(), text.size());
    out.staged_size += text.size();
    return;
  }
  send_through(out, text.data(), text.size());
}

// Sends everything staged so far on.
inline void flush(OutputBuffer& out) { send_through(out, nullptr, 0); }

}  // namespace rfpp
