/*
 * Runs clangd as a child process and moves message frames over two pipes, driven by the caller's
 * poll loop. send() queues a frame in waiting_ and writes what the pipe takes, add_descriptors()
 * names what to wait on, and exchange() writes more of the queue and hands out the bodies read.
 * While pid_ is above 0 both descriptors are open; write_waiting() relies on its callers to have
 * checked that.
 */
#include "server/clangd_process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "util/process_groups.h"

namespace rfpp {

bool ClangdProcess::start(const std::vector<std::string>& command) {
  stop();
  if (command.empty()) return false;
  int input[2];
  int output[2];
  if (::pipe2(input, O_CLOEXEC) != 0) return false;
  if (::pipe2(output, O_CLOEXEC) != 0) {
    ::close(input[0]);
    ::close(input[1]);
    return false;
  }
  pid_t pid = 0;
  // The parent's copies of the child's two ends are closed whatever the result: while the parent
  // held output[1], reading from_ would not reach its end when clangd exits.
  const int spawned = spawn_in_own_group(command, {input[0], output[1], -1}, {}, pid);
  ::close(input[0]);
  ::close(output[1]);
  if (spawned != 0) {
    ::close(input[1]);
    ::close(output[0]);
    return false;
  }
  pid_ = pid;
  to_ = input[1];
  from_ = output[0];
  ::fcntl(to_, F_SETFL, ::fcntl(to_, F_GETFL) | O_NONBLOCK);
  // A new parser, so that half a frame left by an earlier process does not run into this one's
  // bytes.
  frames_ = FrameParser();
  waiting_.clear();
  return true;
}

void ClangdProcess::stop() {
  if (pid_ <= 0) return;
  ::close(to_);
  ::close(from_);
  end_process_group(pid_);
  pid_ = -1;
  to_ = -1;
  from_ = -1;
  waiting_.clear();
  written_ = 0;
}

void ClangdProcess::send(std::string body) {
  if (pid_ <= 0) return;
  // With nothing waiting the clock starts here, or an idle spell would look like clangd refusing
  // bytes.
  if (waiting_.empty()) last_taken_ = std::chrono::steady_clock::now();
  // The header and the body go out one after the other: a body that holds
  // a document's translation is not copied into a frame.
  waiting_.push_back("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n");
  waiting_.push_back(std::move(body));
  // As much as clangd takes now goes now: what waits is what it has not
  // taken (a pipe that broke is found by the next exchange()).
  (void)write_waiting();
}

void ClangdProcess::add_descriptors(std::vector<pollfd>& waiting) const {
  if (pid_ <= 0) return;
  waiting.push_back({from_, POLLIN, 0});
  if (!waiting_.empty()) waiting.push_back({to_, POLLOUT, 0});
}

bool ClangdProcess::write_waiting() {
  while (!waiting_.empty()) {
    const std::string& next = waiting_.front();
    // Of a 100-byte string with 40 bytes taken, this offers the 60 from offset 40.
    const ssize_t written = ::write(to_, next.data() + written_, next.size() - written_);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno == EAGAIN || errno == EWOULDBLOCK;
    }
    written_ += static_cast<std::size_t>(written);
    if (written > 0) last_taken_ = std::chrono::steady_clock::now();
    if (written_ == next.size()) {
      waiting_.pop_front();
      written_ = 0;
    }
  }
  return true;
}

bool ClangdProcess::exchange(const std::function<void(std::string_view)>& received) {
  if (pid_ <= 0) return false;
  if (!write_waiting()) return false;
  pollfd readable{from_, POLLIN, 0};
  while (::poll(&readable, 1, 0) > 0) {
    char bytes[1 << 16];
    const ssize_t got = ::read(from_, bytes, sizeof bytes);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    frames_.feed(std::string_view(bytes, static_cast<std::size_t>(got)));
    std::string_view body;
    for (auto next = frames_.next(body); next != FrameParser::Next::more; next = frames_.next(body)) {
      if (next == FrameParser::Next::message) received(body);
    }
    // A short read has emptied the pipe for now; after a full buffer more may be there, so poll()
    // is asked again.
    if (static_cast<std::size_t>(got) < sizeof bytes) break;
  }
  return true;
}

}  // namespace rfpp
