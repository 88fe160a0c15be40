#pragma once

#include <poll.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "server/compile_check.h"

namespace rfpp {

// The compiler checks that run beside the server: each writes its
// translation to a file of its own, runs the command there with its output
// captured, and reports when its last process has ended. The server never
// waits for one: a check is looked at, never waited for.
class CheckProcesses {
 public:
  // The longest a check may run, from its start to its last process's end,
  // and how many run at once (the machine's cores); more wait their turn.
  static constexpr std::chrono::seconds longest_check{120};
  explicit CheckProcesses(std::chrono::milliseconds longest = longest_check, std::size_t at_once = cores());
  CheckProcesses(const CheckProcesses&) = delete;
  CheckProcesses& operator=(const CheckProcesses&) = delete;
  // Stops the checks still running and removes their files.
  ~CheckProcesses();

  // Starts a check, or queues it while as many run as may; one of the same
  // document that runs is stopped, one that waits is replaced.
  void start(CheckRequest request);

  // The descriptors to wait on, appended to `waiting`, and how long to wait
  // at most before collect() is due (-1: no check runs).
  void add_descriptors(std::vector<pollfd>& waiting) const;
  int wait_milliseconds() const;
  // Reads what the checks printed and returns those that ended (or could
  // not start, or ran too long); starts those that waited, as room frees.
  std::vector<CheckResult> collect();

  std::size_t running() const { return running_.size(); }
  std::size_t waiting() const { return queued_.size(); }

 private:
  static std::size_t cores();
  struct Running {
    CheckTicket ticket;
    pid_t pid;
    int output_descriptor;  // -1 once the output has ended
    std::string output;
    std::string file;
    std::chrono::steady_clock::time_point deadline;
    bool leader_ended = false;
    int status = 0;  // the leader's, once it ended
    // No process of its group is left: its number may name another group
    // from then on, and is not signalled or waited for again.
    bool group_gone = false;
  };
  void launch(const CheckRequest& request);
  void stop(Running& running);
  static CheckResult finish(Running& running, bool failed);

  std::chrono::milliseconds longest_;
  std::size_t at_once_;
  std::vector<Running> running_;
  std::vector<CheckRequest> queued_;
  std::vector<CheckResult> finished_;
};

}  // namespace rfpp
