#include "driver/run_files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "util/text.h"

namespace rfpp {

namespace {

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

RunFiles name_run_files(std::string_view source_name) {
  return {with_extension(source_name, ".rf"), with_extension(source_name, ".cc"), with_extension(source_name, ".err"),
          std::string(source_name) + ".o"};
}

LockedSource::LockedSource(const std::string& path) {
  descriptor_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor_ < 0) return;
  // Waits for the lock; any other failure (no locks on this file system, a
  // file that takes none) leaves the run to go on without it.
  while (::flock(descriptor_, LOCK_EX) != 0 && errno == EINTR) {
  }
  file_ = read_descriptor(descriptor_);
}

LockedSource::~LockedSource() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

void remove_compiler_outputs(const RunFiles& files, const std::vector<std::string>& outputs) {
  // The run's own files, as named and, where a name is a link, as linked to.
  std::vector<struct stat> own_files;
  for (const std::string* own : {&files.source, &files.generated, &files.capture}) {
    struct stat info {};
    if (::lstat(own->c_str(), &info) == 0) own_files.push_back(info);
    if (::stat(own->c_str(), &info) == 0) own_files.push_back(info);
  }
  for (const std::string& output : outputs) {
    // Only a regular file, or a link to one: never a directory, a device such
    // as /dev/null, a pipe or a socket.
    struct stat entry {};
    if (::lstat(output.c_str(), &entry) != 0) continue;
    struct stat target = entry;
    if (::stat(output.c_str(), &target) != 0 || !S_ISREG(target.st_mode)) continue;
    bool own = false;
    for (const struct stat& file : own_files) {
      own = own || same_file(file, entry) || same_file(file, target);
    }
    if (!own) ::unlink(output.c_str());
  }
}

bool empty_file(const std::string& path) {
  const int emptied = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  return emptied >= 0 && ::close(emptied) == 0;
}

std::string directive_file_name(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  const std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr), &::free);
  return resolved ? std::string(resolved.get()) : path;
}

}  // namespace rfpp
