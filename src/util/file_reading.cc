#include "util/file_reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "util/huge_pages.h"

namespace rfpp {

namespace {

// Memory for `size` characters, advised for huge pages when it is large.
std::unique_ptr<char[]> allocate_text(std::size_t size) {
  std::unique_ptr<char[]> data = std::make_unique_for_overwrite<char[]>(size == 0 ? 1 : size);
  advise_huge_pages(data.get(), size);
  return data;
}

}  // namespace

TextBuffer copy_text(std::string_view text) {
  TextBuffer copy{allocate_text(text.size()), text.size()};
  if (!text.empty()) std::memcpy(copy.data.get(), text.data(), text.size());
  return copy;
}

FileText read_file(const std::string& path) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return {};
  FileText file = read_descriptor(descriptor);
  ::close(descriptor);
  return file;
}

FileText read_descriptor(int descriptor) {
  FileText file;
  file.opened = true;
  // A regular file is read into room made for its size at once; the last,
  // empty read tells that it did not grow meanwhile.
  struct stat info {};
  std::size_t room = 1 << 16;
  if (::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    room = static_cast<std::size_t>(info.st_size) + 1;
  }
  TextBuffer& text = file.text;
  std::size_t capacity = 0;
  for (;;) {
    if (text.size == capacity) {
      const std::size_t larger = text.size + std::max(room, text.size);
      std::unique_ptr<char[]> data = allocate_text(larger);
      if (text.size > 0) std::memcpy(data.get(), text.data.get(), text.size);
      text.data = std::move(data);
      capacity = larger;
    }
    const ssize_t got = ::read(descriptor, text.data.get() + text.size, capacity - text.size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      file.complete = got == 0;
      break;
    }
    text.size += static_cast<std::size_t>(got);
  }
  return file;
}

}  // namespace rfpp
