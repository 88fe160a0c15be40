#include "expand/line_map.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>


namespace rfpp {

namespace {

constexpr std::size_t staging_size = std::size_t{1} << 18;

void add_entry(Index source_line) { line_map.push_back(source_line); }

// Sends `size` characters at `data` on: to the descriptor, or to the buffer.
// After a failure nothing more is sent.
void send(const char* data, std::size_t size) {
  OutputFile& out = output_file;
  if (out.error != 0) return;
  if (out.descriptor < 0) {
    out.buffer.append(data, size);
    if (out.buffer.size() > out.memory_limit) out.error = EFBIG;
    return;
  }
  while (size > 0 && out.error == 0) {
    const ssize_t written = ::write(out.descriptor, data, size);
    if (written < 0) {
      if (errno != EINTR) out.error = errno;
      continue;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

// Adds `size` characters at `data` to the generated file.
inline void put(const char* data, std::size_t size) {
  OutputFile& out = output_file;
  if (size <= out.staged.size() - out.staged_size) {
    std::memcpy(out.staged.data() + out.staged_size, data, size);
    out.staged_size += size;
    return;
  }
  flush_output();
  if (size >= staging_size) {
    send(data, size);
    return;
  }
  if (out.staged.empty()) out.staged.resize(staging_size);
  std::memcpy(out.staged.data(), data, size);
  out.staged_size = size;
}

}  // namespace

void reset_line_map() {
  line_map.assign(1, 0);
  last_emitted_char = 0;
}

void flush_output() {
  OutputFile& out = output_file;
  send(out.staged.data(), out.staged_size);
  out.staged_size = 0;
}

void emit_char(Index source_line, char c) {
  put(&c, 1);
  if (last_emitted_char == '\n') add_entry(source_line);
  last_emitted_char = static_cast<unsigned char>(c);
}

void emit_source_text(Index first_line, Index last_line, std::string_view text) {
  if (text.empty()) return;
  put(text.data(), text.size());
  if (last_emitted_char == '\n') add_entry(first_line);
  // Every newline but a final one is followed by a character of this text,
  // which opens the entry of the next source line.
  for (Index line = first_line + 1; line <= last_line; ++line) add_entry(line);
  last_emitted_char = static_cast<unsigned char>(text.back());
}

void emit_unmapped(std::string_view text) { put(text.data(), text.size()); }

void emit_marker(std::string_view name) {
  put(" /* ", 4);
  put(name.data(), name.size());
  put(" */ ", 4);
}

Index map_output_line(Index n) {
  if (line_map.empty()) return 1;
  const Index count = static_cast<Index>(line_map.size());
  Index k = n < 1 ? 0 : n - 1;
  if (k >= count) k = count - 1;
  return line_map[static_cast<std::size_t>(k)] + 1;
}

}  // namespace rfpp
