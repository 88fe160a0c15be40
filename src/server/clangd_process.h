#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <string_view>

#include <poll.h>
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "server/message_framing.h"

namespace rfpp {

// A clangd process beside the server: its standard input and output are
// pipes, written without blocking (what clangd does not take yet waits
// here) and read as frames; its standard error goes nowhere.
class ClangdProcess {
 public:
  ClangdProcess() = default;
  ClangdProcess(const ClangdProcess&) = delete;
  ClangdProcess& operator=(const ClangdProcess&) = delete;
  ~ClangdProcess() { stop(); }

  // Starts `command` (its first word found on the PATH); false when it
  // cannot start.
  bool start(const std::vector<std::string>& command);
  bool running() const { return pid_ > 0; }
  // Ends the process and forgets what was waiting to go to it.
  void stop();

  // Sends the frame of `body`: at once as far as clangd takes it, the rest
  // when it does.
  void send(std::string body);
  // Whether bytes wait for clangd to take them, and since when it has taken
  // none of them (it may have stopped reading).
  bool backlogged() const { return !waiting_.empty(); }
  std::chrono::steady_clock::time_point last_taken() const { return last_taken_; }

  // The descriptors to wait on, appended to `waiting`; then, after the wait,
  // what is ready is written and read: the bodies clangd sent, and whether
  // it is still running (false when it ended or its pipes broke).
  void add_descriptors(std::vector<pollfd>& waiting) const;
  // Each body is given to `received` as it is read (a diagnostics message
  // may be megabytes: it is not copied).
  bool exchange(const std::function<void(std::string_view)>& received);

 private:
  bool write_waiting();

  pid_t pid_ = -1;
  int to_ = -1;    // clangd's standard input
  int from_ = -1;  // clangd's standard output
  // Headers and bodies not written yet, and how much of the first is.
  std::deque<std::string> waiting_;
  std::size_t written_ = 0;
  std::chrono::steady_clock::time_point last_taken_{};
  FrameParser frames_;
};

}  // namespace rfpp
