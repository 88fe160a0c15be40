#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace rfpp {

// Characters in memory of their own, which is not cleared before they are
// written into it.
struct TextBuffer {
  std::unique_ptr<char[]> data;
  std::size_t size = 0;

  std::string_view view() const { return {data.get(), size}; }
};

// A copy of `text`.
TextBuffer copy_text(std::string_view text);

// A file read whole: whether it could be opened, whether it was read to its
// end without error, and the characters read.
struct FileText {
  bool opened = false;
  bool complete = false;
  TextBuffer text;
};

FileText read_file(const std::string& path);

// The same for a file open for reading at `descriptor`, read from where it
// stands to its end; the descriptor stays open.
FileText read_descriptor(int descriptor);

}  // namespace rfpp
