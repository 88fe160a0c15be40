/*
 * Answers questions about files on disk with POSIX calls and std::filesystem. A failed system call
 * shows in the returned value: no text, an empty path, or a reason that names the path.
 */
#include "server/workspace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace rfpp {

std::optional<std::string> DiskWorkspace::read(const std::string& path, std::size_t limit) const {
  // Opened without blocking and read only when regular: a FIFO or a device
  // named here must not hold the server.
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0) return std::nullopt;
  struct stat status {};
  std::optional<std::string> text;
  if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
    // Set before reading, so that an empty file gives an empty string, not nothing.
    text.emplace();
    char block[4096];
    // A read may return less than asked, so the loop runs to the limit or the file's end: a limit
    // of 5000 asks for 4096, then 904.
    while (text->size() < limit) {
      const ssize_t got = ::read(descriptor, block, std::min(sizeof block, limit - text->size()));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        text.reset();
        break;
      }
      if (got == 0) break;
      text->append(block, static_cast<std::size_t>(got));
    }
  }
  ::close(descriptor);
  return text;
}

std::string DiskWorkspace::real_path(const std::string& path) const {
  std::error_code error;
  return std::filesystem::weakly_canonical(path, error).string();
}

std::optional<std::string> DiskWorkspace::foreign(const std::string& path) const {
  const std::string folder = std::filesystem::path(path).parent_path().string();
  // Whoever can write to the folder can replace the file, so both are checked; a bare file name
  // has no parent path and stands in ".".
  for (const std::string& checked : {path, folder.empty() ? std::string(".") : folder}) {
    struct stat status {};
    if (::stat(checked.c_str(), &status) != 0) return checked + " cannot be looked at";
    if (status.st_uid != ::geteuid() && status.st_uid != 0) return checked + " belongs to another user";
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) return checked + " is writable by others";
  }
  return std::nullopt;
}

}  // namespace rfpp
