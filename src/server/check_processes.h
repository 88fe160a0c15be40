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
// captured, and reports when it ends. The server never waits for one.
class CheckProcesses {
 public:
  CheckProcesses() = default;
  CheckProcesses(const CheckProcesses&) = delete;
  CheckProcesses& operator=(const CheckProcesses&) = delete;
  // Stops the checks still running and removes their files.
  ~CheckProcesses();

  // Starts a check; one still running for the same document is stopped.
  void start(const CheckRequest& request);

  // The descriptors to wait on, appended to `waiting`.
  void add_descriptors(std::vector<pollfd>& waiting) const;
  // Reads what the checks printed and returns those that ended (or could
  // not start, or ran too long).
  std::vector<CheckResult> collect();

 private:
  struct Running {
    CheckTicket ticket;
    pid_t pid;
    int output_descriptor;
    std::string output;
    std::string file;
    std::chrono::steady_clock::time_point deadline;
  };
  void stop(Running& running);
  static CheckResult finish(Running& running, bool failed);

  std::vector<Running> running_;
  std::vector<CheckResult> finished_;
};

}  // namespace rfpp
