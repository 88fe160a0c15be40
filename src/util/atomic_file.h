#pragma once

#include <signal.h>

#include <string>

namespace rfpp {

// How the pending file is kept until it is complete.
enum class PendingFile {
  unnamed_when_possible,  // an unnamed file where the file system has them
  named,                  // always a named temporary (the fallback)
};

// A file that nobody sees until it is complete: written under a name of its
// own (or none) beside `target` and renamed over it at the end, so that an
// earlier file of that name stays as it was when writing fails.
//
// While a named temporary exists, SIGINT, SIGTERM and SIGHUP are held back;
// one that arrives meanwhile takes effect once the temporary is renamed or
// removed, so an interrupted run leaves no temporary behind (SIGKILL can).
struct AtomicFile {
  std::string target;
  std::string temporary_name;  // set while a named temporary exists
  int descriptor = -1;         // open for writing while the file is pending
  sigset_t held_signals_mask;  // the signal mask to restore, with a named temporary

  AtomicFile() = default;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();  // drops a file still pending
};

// Creates the pending file for `target`; false when that is not possible.
bool open_atomic_file(AtomicFile& file, std::string target, PendingFile kind = PendingFile::unnamed_when_possible);

// Puts the written file in place of its target; false (and nothing changed)
// when that fails.
bool commit_atomic_file(AtomicFile& file);

// Drops the pending file; its target stays as it was.
void discard_atomic_file(AtomicFile& file);

}  // namespace rfpp
