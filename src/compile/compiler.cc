#include "compile/compiler.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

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

Result<int> run_compiler(const std::string& compiler_name, const std::string& generated_file,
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
  pid_t child = 0;
  if (::posix_spawn(&child, "/bin/sh", nullptr, nullptr, argv, environ) != 0) return compiler_not_run(compiler_name);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return compiler_not_run(compiler_name);
  }
  return int{status};
}

}  // namespace rfpp
