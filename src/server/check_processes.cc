#include "server/check_processes.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "util/descriptor_writing.h"
#include "util/process_groups.h"

namespace rfpp {

namespace {

// The most of a check's output kept.
constexpr std::size_t output_kept = std::size_t{1} << 20;

// A new file that holds `text`, in the folder for temporary files; its
// name, or nothing when it cannot be made.
std::string file_holding(const std::string& text) {
  const char* folder = std::getenv("TMPDIR");
  std::string name = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/rfpp-check-XXXXXX.cc";
  const int descriptor = ::mkstemps(name.data(), 3);
  if (descriptor < 0) return {};
  const bool written = write_all(descriptor, text);
  if (::close(descriptor) != 0 || !written) {
    ::unlink(name.c_str());
    return {};
  }
  return name;
}

}  // namespace

CheckProcesses::CheckProcesses(std::chrono::milliseconds longest, std::size_t at_once)
    : longest_(longest), at_once_(std::max<std::size_t>(at_once, 1)) {}

std::size_t CheckProcesses::cores() { return std::max(1u, std::thread::hardware_concurrency()); }

CheckProcesses::~CheckProcesses() {
  for (Running& running : running_) stop(running);
}

void CheckProcesses::stop(Running& running) {
  if (!running.group_gone) end_process_group(running.pid);
  if (running.output_descriptor >= 0) ::close(running.output_descriptor);
  ::unlink(running.file.c_str());
}

CheckResult CheckProcesses::finish(Running& running, bool failed) {
  if (running.output_descriptor >= 0) ::close(running.output_descriptor);
  ::unlink(running.file.c_str());
  return {std::move(running.ticket), std::move(running.output), failed};
}

void CheckProcesses::start(CheckRequest request) {
  for (auto it = running_.begin(); it != running_.end();) {
    if (it->ticket.uri == request.ticket.uri) {
      stop(*it);
      it = running_.erase(it);
    } else {
      ++it;
    }
  }
  std::erase_if(queued_, [&](const CheckRequest& queued) { return queued.ticket.uri == request.ticket.uri; });
  if (running_.size() < at_once_) {
    launch(request);
  } else {
    queued_.push_back(std::move(request));
  }
}

void CheckProcesses::launch(const CheckRequest& request) {
  const auto not_started = [&](std::string why) { finished_.push_back({request.ticket, std::move(why), true}); };
  const std::string file = file_holding(request.translation);
  if (file.empty()) return not_started("rfpp: the translation to check cannot be written");
  std::vector<std::string> words = request.command.arguments;
  words[request.command.file_argument] = file;
  int pipe_ends[2];
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) {
    ::unlink(file.c_str());
    return not_started("rfpp: no pipe for the check");
  }
  pid_t pid = 0;
  const int spawned = spawn_in_own_group(words, {-1, pipe_ends[1], pipe_ends[1]}, request.command.directory, pid);
  ::close(pipe_ends[1]);
  if (spawned != 0) {
    ::close(pipe_ends[0]);
    ::unlink(file.c_str());
    return not_started("rfpp: '" + words[0] + "' cannot be run: " + std::strerror(spawned));
  }
  running_.push_back({request.ticket, pid, pipe_ends[0], {}, file, std::chrono::steady_clock::now() + longest_});
}

void CheckProcesses::add_descriptors(std::vector<pollfd>& waiting) const {
  for (const Running& running : running_) {
    if (running.output_descriptor >= 0) waiting.push_back({running.output_descriptor, POLLIN, 0});
  }
}

int CheckProcesses::wait_milliseconds() const {
  if (running_.empty()) return -1;
  // A check whose output has ended is looked at often until its processes
  // have; the others at least every second, for their deadlines.
  const bool output_ended = std::any_of(running_.begin(), running_.end(),
                                        [](const Running& running) { return running.output_descriptor < 0; });
  return output_ended ? 100 : 1000;
}

std::vector<CheckResult> CheckProcesses::collect() {
  std::vector<CheckResult> finished = std::exchange(finished_, {});
  const auto now = std::chrono::steady_clock::now();
  for (auto it = running_.begin(); it != running_.end();) {
    Running& running = *it;
    // What it printed by now, without waiting for more.
    while (running.output_descriptor >= 0) {
      pollfd readable{running.output_descriptor, POLLIN, 0};
      if (::poll(&readable, 1, 0) <= 0) break;
      char bytes[1 << 14];
      const ssize_t got = ::read(running.output_descriptor, bytes, sizeof bytes);
      if (got > 0) {
        running.output.append(
            bytes, std::min(static_cast<std::size_t>(got), output_kept - std::min(output_kept, running.output.size())));
      } else if (got == 0 || errno != EINTR) {
        ::close(running.output_descriptor);
        running.output_descriptor = -1;
      }
    }
    // What has ended of its group is reaped: its command, and what that
    // started and left behind (which the server takes in, see
    // serve_language), so that no ended process counts as running.
    for (int status = 0; !running.group_gone;) {
      const pid_t reaped = ::waitpid(-running.pid, &status, WNOHANG);
      if (reaped <= 0) break;
      if (reaped == running.pid) {
        running.leader_ended = true;
        running.status = status;
      }
    }
    // Its last process has ended when no process of its group is left
    // (the group's number is not given to another while one is).
    if (running.leader_ended && !running.group_gone) {
      running.group_gone = ::kill(-running.pid, 0) != 0 && errno == ESRCH;
    }
    if (running.output_descriptor < 0 && running.group_gone) {
      finished.push_back(finish(running, !WIFEXITED(running.status) || WEXITSTATUS(running.status) != 0));
      it = running_.erase(it);
    } else if (now > running.deadline) {
      // What it would print after the limit counts for nothing.
      if (!running.group_gone) end_process_group(running.pid);
      running.output = "rfpp: the check ran too long and was stopped\n" + running.output;
      finished.push_back(finish(running, true));
      it = running_.erase(it);
    } else {
      ++it;
    }
  }
  while (running_.size() < at_once_ && !queued_.empty()) {
    launch(queued_.front());
    queued_.erase(queued_.begin());
  }
  // (A check that could not start has finished already.)
  for (CheckResult& result : std::exchange(finished_, {})) finished.push_back(std::move(result));
  return finished;
}

}  // namespace rfpp
