#pragma once

#include <string>

namespace rfpp {

// A file that nobody sees until it is complete: written under a name of its
// own (or none) beside `target` and renamed over it at the end, so that an
// earlier file of that name stays as it was when writing fails.
struct AtomicFile {
  std::string target;
  std::string temporary_name;  // set while a named temporary exists
  int descriptor = -1;         // open for writing while the file is pending
};

// Creates the pending file for `target`; false when that is not possible.
bool open_atomic_file(AtomicFile& file, std::string target);

// Puts the written file in place of its target; false (and nothing changed)
// when that fails.
bool commit_atomic_file(AtomicFile& file);

// Drops the pending file; its target stays as it was.
void discard_atomic_file(AtomicFile& file);

}  // namespace rfpp
