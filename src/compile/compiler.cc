#include "compile/compiler.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iterator>

#include "source/messages.h"

extern char** environ;

namespace rfpp {

namespace {

bool is_plain_word_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '_':
    case '.':
    case '/':
    case ':':
    case '=':
    case '+':
    case ',':
    case '@':
    case '%':
    case '^':
    case '-':
      return true;
    default:
      return false;
  }
}

// The signals that end rfpp when they come from outside (a supervisor, an
// IDE's stop button, a script's timeout, the terminal), passed on to the
// compiler while it runs. A signal handler has only such state to write to.
constexpr int passed_on[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
volatile std::sig_atomic_t received_signal = 0;
volatile std::sig_atomic_t compiler_group = 0;

void pass_on(int number) {
  const int saved = errno;
  received_signal = number;
  if (compiler_group > 0) {
    ::kill(-compiler_group, number);
    // A process of the group that is stopped would not end.
    ::kill(-compiler_group, SIGCONT);
  }
  errno = saved;
}

// A file name that begins with '-' would be read as an option.
std::string file_argument(const std::string& name) {
  if (!name.empty() && name[0] == '-') return shell_quote("./" + name);
  return shell_quote(name);
}

}  // namespace

std::string shell_quote(std::string_view word) {
  bool plain = !word.empty();
  for (const char c : word) plain = plain && is_plain_word_char(c);
  if (plain) return std::string(word);
  std::string quoted = "'";
  for (const char c : word) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += '\'';
  return quoted;
}

std::string build_compiler_command(const std::string& compiler_name, const std::string& generated_file,
                                   const std::string& capture_file, const std::vector<std::string>& compiler_options) {
  std::string command = compiler_name;
  command += ' ';
  command += file_argument(generated_file);
  command += ' ';
  for (const std::string& option : compiler_options) {
    command += shell_quote(option);
    command += ' ';
  }
  command += " 1> ";
  command += shell_quote(capture_file);
  command += " 2>&1";
  return command;
}

Result<CompilerRun> run_compiler(const std::string& compiler_name, const std::string& generated_file,
                                 const std::string& capture_file, const std::vector<std::string>& compiler_options) {
  // A parent that ignores SIGCHLD hands that on, and then no child's status
  // can be waited for: neither ours nor, in turn, the compiler's own.
  ::signal(SIGCHLD, SIG_DFL);
  const std::string command = build_compiler_command(compiler_name, generated_file, capture_file, compiler_options);
  std::fflush(stdout);
  // As `system` runs it: "sh -c <command>", so the shell's own messages
  // begin with "sh: ".
  char shell[] = "sh";
  char dash_c[] = "-c";
  char* const argv[] = {shell, dash_c, const_cast<char*>(command.c_str()), nullptr};
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  // Out of the terminal's foreground group, the compiler must not read the
  // terminal (it would be stopped): its input is /dev/null.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  struct sigaction passing {};
  passing.sa_handler = pass_on;
  ::sigemptyset(&passing.sa_mask);
  struct sigaction before[std::size(passed_on)] = {};
  received_signal = 0;
  compiler_group = 0;
  for (std::size_t i = 0; i < std::size(passed_on); ++i) {
    // A signal the caller ignores (nohup, a background job) stays ignored.
    ::sigaction(passed_on[i], nullptr, &before[i]);
    if (before[i].sa_handler != SIG_IGN) ::sigaction(passed_on[i], &passing, nullptr);
  }
  pid_t child = 0;
  const int spawned = ::posix_spawn(&child, "/bin/sh", &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  int status = 0;
  bool waited = false;
  if (spawned == 0) {
    compiler_group = child;
    // One that came before the group was known goes on now.
    if (received_signal != 0) ::kill(-child, received_signal);
    while (!(waited = ::waitpid(child, &status, 0) == child) && errno == EINTR) {
    }
  }
  compiler_group = 0;
  for (std::size_t i = 0; i < std::size(passed_on); ++i) ::sigaction(passed_on[i], &before[i], nullptr);
  // (A signal that came while the compiler could not be started still ends
  // the run by it.)
  if (!waited)
    return received_signal != 0 ? Result<CompilerRun>(CompilerRun{0, received_signal})
                                : compiler_not_run(compiler_name);
  return CompilerRun{status, received_signal};
}

}  // namespace rfpp
