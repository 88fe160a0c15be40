/*
 * Loops over write(2), which may take only part of the text, and drops from the front what each
 * call took.
 */
#include "util/descriptor_writing.h"

#include <unistd.h>

#include <cerrno>

namespace rfpp {

bool write_all(int descriptor, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(descriptor, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace rfpp
