/*
 * Starts a command as leader of a new process group, and later kills and reaps that group as a
 * whole. The pid set by the start doubles as the group's number at the end.
 */
#include "util/process_groups.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

namespace rfpp {

int spawn_in_own_group(const std::vector<std::string>& words, const ChildDescriptors& descriptors,
                       const std::string& folder, pid_t& pid) {
  if (words.empty()) return ENOENT;
  std::vector<std::string> copies = words;
  std::vector<char*> argv;
  // argv points into `copies`, which must stay unchanged until the spawn has returned.
  for (std::string& word : copies) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const int ours[] = {descriptors.input, descriptors.output, descriptors.error};
  for (int standard = 0; standard < 3; ++standard) {
    if (ours[standard] >= 0) {
      posix_spawn_file_actions_adddup2(&actions, ours[standard], standard);
    } else {
      posix_spawn_file_actions_addopen(&actions, standard, "/dev/null", standard == 0 ? O_RDONLY : O_WRONLY, 0);
    }
  }
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 stands for the child's own pid. It is set before the program runs, so processes
  // started by it inherit the group.
  posix_spawnattr_setpgroup(&attributes, 0);
  const int spawned = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return spawned;
}

void end_process_group(pid_t pid) {
  ::kill(-pid, SIGKILL);
  // The leader, and those of the group that are ours to reap too (the
  // orphans of a process that takes them in), once they have ended.
  for (;;) {
    // A negative pid waits for any child in that group; the loop ends when waitpid fails with
    // ECHILD because none is left.
    const pid_t reaped = ::waitpid(-pid, nullptr, 0);
    if (reaped > 0 || (reaped < 0 && errno == EINTR)) continue;
    break;
  }
}

}  // namespace rfpp
