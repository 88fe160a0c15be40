// The language server's input and output: the client's descriptors, the
// checks' and clangd's processes, and the clock. The server's logic gets
// what arrives and the time; this loop only polls, feeds, ticks and flushes.
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>

#include "server/check_processes.h"
#include "server/clangd_process.h"
#include "server/language_server.h"
#include "server/message_framing.h"
#include "util/descriptor_writing.h"
#include "util/memory_reserve.h"

namespace rfpp {

namespace {

// Messages this large (a document's translation, clangd's diagnostics of
// one) leave room behind that is given back.
constexpr std::size_t large_message = std::size_t{1} << 20;

// A signal that ends the server is noted, and a byte written to a pipe that
// the loop waits on, so that it ends the checks and clangd and removes their
// files before the process ends with that signal. (A signal handler has only
// such state to write to.)
volatile std::sig_atomic_t ending_signal = 0;
int signal_pipe = -1;

void note_ending_signal(int number) {
  ending_signal = number;
  const int saved = errno;
  const char byte = 0;
  [[maybe_unused]] const ssize_t written = ::write(signal_pipe, &byte, 1);
  errno = saved;
}

// The server, until the client says "exit", goes away, or a signal ends it;
// `signals` becomes readable when one has come.
int serve(int input, int output, int signals);

}  // namespace

int serve_language(int input, int output) {
  // A client that goes away ends the server through a failed write, not a
  // signal.
  ::signal(SIGPIPE, SIG_IGN);
  // What the checks start and leave behind becomes the server's to reap, so
  // that a check ends when its last process has, not when the system's init
  // gets round to reaping it.
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  int pipe_ends[2];
  if (::pipe2(pipe_ends, O_CLOEXEC | O_NONBLOCK) != 0) return 1;
  signal_pipe = pipe_ends[1];
  struct sigaction action {};
  action.sa_handler = note_ending_signal;
  ::sigemptyset(&action.sa_mask);
  for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
    // A signal the caller ignores (nohup) stays ignored.
    struct sigaction before {};
    ::sigaction(number, nullptr, &before);
    if (before.sa_handler != SIG_IGN) ::sigaction(number, &action, nullptr);
  }
  const int status = serve(input, output, pipe_ends[0]);
  // Everything the server started has ended and its files are gone: the
  // process now ends as the signal says.
  if (ending_signal != 0) {
    ::signal(ending_signal, SIG_DFL);
    ::raise(ending_signal);
  }
  return status;
}

namespace {

int serve(int input, int output, int signals) {
  // Memory that runs out while an answer is built costs that request only
  // (it gets an internal error): the values it leaves behind are destroyed
  // with this room.
  MemoryReserve reserve(std::size_t{128} << 20);
  const DiskWorkspace workspace;
  LanguageServer server(workspace);
  CheckProcesses checks;
  ClangdProcess clangd;
  FrameParser frames;
  std::string_view body;
  std::vector<char> bytes(std::size_t{1} << 16);
  const auto flush = [&] {
    for (CheckRequest& check : server.take_checks()) checks.start(std::move(check));
    // (A check that could not start has finished already.)
    for (const CheckResult& finished : checks.collect()) server.receive_check_output(finished);
    if (!clangd.running()) {
      const std::vector<std::string> command = server.clangd_command();
      if (!command.empty()) {
        if (clangd.start(command)) {
          server.clangd_started();
        } else {
          server.clangd_failed_to_start();  // none on this machine: rfpp answers alone
        }
      }
    }
    std::size_t to_clangd = 0;
    for (std::string& message : server.take_clangd_outgoing()) {
      to_clangd += message.size();
      clangd.send(std::move(message));
    }
    // A translation given to clangd leaves blocks of its size free in the
    // heap, which the allocator keeps: they go back to the system (1 MiB, a
    // sixteenth, of the peak memory with clangd on a 1 MB document).
    if (to_clangd > large_message) ::malloc_trim(0);
    for (const std::string& message : server.take_outgoing()) {
      if (!write_all(output, frame_message(message))) return false;
    }
    server.clangd_backlogged(clangd.backlogged());
    return true;
  };
  std::vector<pollfd> waiting;
  for (;;) {
    auto now = Clock::now();
    for (FrameParser::Next next = frames.next(body); next != FrameParser::Next::more; next = frames.next(body)) {
      if (next == FrameParser::Next::message) {
        server.receive(body, now);
        reserve.refill();
      } else {
        server.receive_malformed_frame();
      }
      if (!flush()) return 1;
      if (server.exited()) return server.exit_status();
    }
    server.tick(now);
    if (!flush()) return 1;
    waiting.assign({pollfd{input, POLLIN, 0}, pollfd{signals, POLLIN, 0}});
    checks.add_descriptors(waiting);
    clangd.add_descriptors(waiting);
    int timeout = checks.wait_milliseconds();
    // A clangd that does not read is looked at every second, to start it
    // again once its patience is spent.
    if (clangd.backlogged()) timeout = timeout < 0 ? 1000 : std::min(timeout, 1000);
    if (const std::optional<Clock::time_point> wakeup = server.next_wakeup()) {
      const auto until = std::chrono::ceil<std::chrono::milliseconds>(*wakeup - now).count();
      const int wait = static_cast<int>(std::clamp<decltype(until)>(until, 0, 1000));
      timeout = timeout < 0 ? wait : std::min(timeout, wait);
    }
    const int ready = timeout == 0 ? 0 : ::poll(waiting.data(), waiting.size(), timeout);
    if (ending_signal != 0) return 1;
    if (ready < 0 && errno != EINTR) return 1;
    if (ready < 0) continue;
    now = Clock::now();
    if (checks.running() > 0) {
      for (const CheckResult& finished : checks.collect()) server.receive_check_output(finished);
    }
    // A clangd that has taken nothing of what waits for it for as long as a
    // request may wait is started again.
    if (clangd.running() && clangd.backlogged() && now - clangd.last_taken() >= ClangdBridge::patience) {
      std::fputs("rfpp: clangd stopped reading; starting it again\n", stderr);
      clangd.stop();
      server.clangd_stopped(now);
    }
    if (clangd.running()) {
      std::size_t from_clangd = 0;
      const bool still_running = clangd.exchange([&](std::string_view message) {
        from_clangd += message.size();
        server.receive_from_clangd(message);
      });
      if (from_clangd > large_message) ::malloc_trim(0);
      if (!still_running) {
        clangd.stop();
        server.clangd_stopped(now);
      }
    }
    if (!flush()) return 1;
    if ((waiting[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    const ssize_t got = ::read(input, bytes.data(), bytes.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return 1;  // the client went away without "exit"
    frames.feed(std::string_view(bytes.data(), static_cast<std::size_t>(got)));
  }
}

}  // namespace

}  // namespace rfpp
