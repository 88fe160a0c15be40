#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace rfpp {

// The standard input, output and error a started process gets: descriptors
// of ours, or -1 for /dev/null.
struct ChildDescriptors {
  int input = -1;
  int output = -1;
  int error = -1;
};

// Starts `words` (its first word found on the PATH) in `folder` (empty: this
// process's), in a process group of its own, so that ending the group ends
// what it started too (a compiler driver's cc1plus, a wrapper's children).
// Returns 0 and sets `pid`, or the error number.
int spawn_in_own_group(const std::vector<std::string>& words, const ChildDescriptors& descriptors,
                       const std::string& folder, pid_t& pid);

// Ends the process group of `pid`, whose leader has not been waited for yet,
// or has been while others of its group are left (either way its number
// names no other group), and waits for the leader when it has not been, and
// for any other process of the group that is this process's child.
void end_process_group(pid_t pid);

}  // namespace rfpp
