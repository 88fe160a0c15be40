#include "expand/line_map.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>


namespace rfpp {

namespace {

constexpr std::size_t flush_threshold = std::size_t{1} << 18;

void flush_if_large() {
  if (output_file.buffer.size() < flush_threshold) return;
  if (output_file.descriptor >= 0) {
    flush_output();
  } else if (output_file.buffer.size() > output_file.memory_limit && output_file.error == 0) {
    output_file.error = EFBIG;
  }
}

void add_entry(Index source_line) { line_map.push_back(source_line); }

}  // namespace

void reset_line_map() {
  line_map.assign(1, 0);
  last_emitted_char = 0;
}

void flush_output() {
  if (output_file.descriptor < 0) return;
  const char* data = output_file.buffer.data();
  std::size_t left = output_file.buffer.size();
  while (left > 0 && output_file.error == 0) {
    const ssize_t written = ::write(output_file.descriptor, data, left);
    if (written < 0) {
      if (errno != EINTR) output_file.error = errno;
      continue;
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  output_file.buffer.clear();
}

void emit_char(Index source_line, char c) {
  output_file.buffer.push_back(c);
  if (last_emitted_char == '\n') add_entry(source_line);
  last_emitted_char = static_cast<unsigned char>(c);
  flush_if_large();
}

void emit_source_text(Index first_line, Index last_line, std::string_view text) {
  if (text.empty()) return;
  output_file.buffer.append(text);
  if (last_emitted_char == '\n') add_entry(first_line);
  // Every newline but a final one is followed by a character of this text,
  // which opens the entry of the next source line.
  for (Index line = first_line + 1; line <= last_line; ++line) add_entry(line);
  last_emitted_char = static_cast<unsigned char>(text.back());
  flush_if_large();
}

void emit_unmapped(std::string_view text) {
  output_file.buffer.append(text);
  flush_if_large();
}

Index map_output_line(Index n) {
  if (line_map.empty()) return 1;
  const Index count = static_cast<Index>(line_map.size());
  Index k = n < 1 ? 0 : n - 1;
  if (k >= count) k = count - 1;
  return line_map[static_cast<std::size_t>(k)] + 1;
}

}  // namespace rfpp
