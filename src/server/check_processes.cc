#include "server/check_processes.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "util/descriptor_writing.h"
#include "util/process_groups.h"

namespace rfpp {

namespace {

// The most of a check's output kept, and the longest a check may run.
constexpr std::size_t output_kept = std::size_t{1} << 20;
constexpr std::chrono::seconds longest_check{120};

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

CheckProcesses::~CheckProcesses() {
  for (Running& running : running_) stop(running);
}

void CheckProcesses::stop(Running& running) {
  end_process_group(running.pid);
  ::close(running.output_descriptor);
  ::unlink(running.file.c_str());
}

CheckResult CheckProcesses::finish(Running& running, bool failed) {
  ::close(running.output_descriptor);
  ::unlink(running.file.c_str());
  return {std::move(running.ticket), std::move(running.output), failed};
}

void CheckProcesses::start(const CheckRequest& request) {
  for (auto it = running_.begin(); it != running_.end();) {
    if (it->ticket.uri == request.ticket.uri) {
      stop(*it);
      it = running_.erase(it);
    } else {
      ++it;
    }
  }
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
  running_.push_back({request.ticket, pid, pipe_ends[0], {}, file, std::chrono::steady_clock::now() + longest_check});
}

void CheckProcesses::add_descriptors(std::vector<pollfd>& waiting) const {
  for (const Running& running : running_) waiting.push_back({running.output_descriptor, POLLIN, 0});
}

std::vector<CheckResult> CheckProcesses::collect() {
  std::vector<CheckResult> finished = std::exchange(finished_, {});
  const auto now = std::chrono::steady_clock::now();
  for (auto it = running_.begin(); it != running_.end();) {
    Running& running = *it;
    pollfd waiting{running.output_descriptor, POLLIN, 0};
    bool ended = false;
    if (::poll(&waiting, 1, 0) > 0) {
      char bytes[1 << 14];
      const ssize_t got = ::read(running.output_descriptor, bytes, sizeof bytes);
      if (got > 0) {
        running.output.append(
            bytes, std::min(static_cast<std::size_t>(got), output_kept - std::min(output_kept, running.output.size())));
      } else if (got == 0 || errno != EINTR) {
        ended = true;
      }
    }
    if (ended) {
      int status = 0;
      while (::waitpid(running.pid, &status, 0) < 0 && errno == EINTR) {
      }
      finished.push_back(finish(running, !WIFEXITED(status) || WEXITSTATUS(status) != 0));
      it = running_.erase(it);
    } else if (now > running.deadline) {
      end_process_group(running.pid);
      running.output = "rfpp: the check ran too long and was stopped\n" + running.output;
      finished.push_back(finish(running, true));
      it = running_.erase(it);
    } else {
      ++it;
    }
  }
  return finished;
}

}  // namespace rfpp
