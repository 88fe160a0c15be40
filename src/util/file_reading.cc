#include "util/file_reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "util/huge_pages.h"

namespace rfpp {

FileText read_file(const std::string& path) {
  FileText file;
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return file;
  file.opened = true;
  // A regular file is read into room made for its size at once; the last,
  // empty read tells that it did not grow meanwhile.
  struct stat info {};
  std::size_t room = 1 << 16;
  if (::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    room = static_cast<std::size_t>(info.st_size) + 1;
  }
  std::size_t size = 0;
  for (;;) {
    if (size == file.text.size()) {
      reserve_in_huge_pages(file.text, size + std::max(room, size));
      file.text.resize(file.text.capacity());
    }
    const ssize_t got = ::read(descriptor, file.text.data() + size, file.text.size() - size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      file.complete = got == 0;
      break;
    }
    size += static_cast<std::size_t>(got);
  }
  ::close(descriptor);
  file.text.resize(size);
  return file;
}

}  // namespace rfpp
