#include "util/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace rfpp {

namespace {

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

void hold_interrupting_signals(AtomicFile& file) {
  sigset_t interrupting;
  sigemptyset(&interrupting);
  sigaddset(&interrupting, SIGINT);
  sigaddset(&interrupting, SIGTERM);
  sigaddset(&interrupting, SIGHUP);
  sigprocmask(SIG_BLOCK, &interrupting, &file.held_signals_mask);
}

// Removes the named temporary, if any, and lets held signals through.
void release_temporary_name(AtomicFile& file, bool remove) {
  if (file.temporary_name.empty()) return;
  if (remove) ::unlink(file.temporary_name.c_str());
  file.temporary_name.clear();
  sigprocmask(SIG_SETMASK, &file.held_signals_mask, nullptr);
}

// Gives the pending file a short name of its own beside the target, so that
// it fits wherever the target's name fits: `create` makes a file under a
// candidate name and fails with EEXIST when the name is taken.
template <typename Create>
bool claim_temporary_name(AtomicFile& file, Create create) {
  hold_interrupting_signals(file);
  const std::string prefix = directory_of(file.target) + "/rfpp-" + std::to_string(::getpid()) + "-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = prefix + std::to_string(attempt) + ".tmp";
    if (create(name)) {
      file.temporary_name = std::move(name);
      return true;
    }
    if (errno != EEXIST) break;
  }
  sigprocmask(SIG_SETMASK, &file.held_signals_mask, nullptr);
  return false;
}

}  // namespace

AtomicFile::~AtomicFile() { discard_atomic_file(*this); }

bool open_atomic_file(AtomicFile& file, std::string target, PendingFile kind) {
  discard_atomic_file(file);
  file.target = std::move(target);
#ifdef O_TMPFILE
  // An unnamed file in the target's directory, linked in through its /proc
  // entry when complete.
  if (kind == PendingFile::unnamed_when_possible && ::access("/proc/self/fd", X_OK) == 0) {
    file.descriptor = ::open(directory_of(file.target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (file.descriptor >= 0) return true;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
  }
#else
  (void)kind;
#endif
  // Where the file system has no unnamed files: a named temporary, created
  // with the mode the open of the target itself would give it.
  return claim_temporary_name(file, [&file](const std::string& name) {
    file.descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    return file.descriptor >= 0;
  });
}

void discard_atomic_file(AtomicFile& file) {
  if (file.descriptor >= 0) ::close(file.descriptor);
  file.descriptor = -1;
  release_temporary_name(file, true);
}

bool commit_atomic_file(AtomicFile& file) {
  const int descriptor = file.descriptor;
  if (file.temporary_name.empty()) {
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
    const bool linked = claim_temporary_name(file, [&self](const std::string& name) {
      return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
    });
    if (!linked) {
      discard_atomic_file(file);
      return false;
    }
  }
  file.descriptor = -1;
  if (::close(descriptor) != 0 || ::rename(file.temporary_name.c_str(), file.target.c_str()) != 0) {
    discard_atomic_file(file);
    return false;
  }
  release_temporary_name(file, false);
  return true;
}

}  // namespace rfpp
