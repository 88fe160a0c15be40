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
  // Without a descriptor: the most `memory` may hold; more is an error (EFBIG).
  std::size_t memory_limit = static_cast<std::size_t>(-1);
  int error = 0;  // errno of the first failed write, 0 while all went well
  bool discard = false;  // text sent on goes nowhere
  std::unique_ptr<char[]> staged;  // made when first needed, never cleared
  std::size_t staged_capacity = 0;
  std::size_t staged_size = 0;
};

// How many more characters `out` can stage.
inline std::size_t staging_room(const OutputBuffer& out) { return out.staged_capacity - out.staged_size; }

// Sends the staged characters on, and then `size` characters at `data`.
// After a failure nothing more is sent.
void send_through(OutputBuffer& out, const char* data, std::size_t size);

// Adds `text` to the output.
inline void put(OutputBuffer& out, std::string_view text) {
  if (text.size() <= staging_room(out)) {
    std::memcpy(out.staged.get() + out.staged_size, text.data(), text.size());
    out.staged_size += text.size();
    return;
  }
  send_through(out, text.data(), text.size());
}

// Sends everything staged so far on.
inline void flush(OutputBuffer& out) { send_through(out, nullptr, 0); }

}  // namespace rfpp
