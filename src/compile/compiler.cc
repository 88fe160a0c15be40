#include "compile/compiler.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "util/text.h"

extern char** environ;

namespace rfpp {

namespace {

bool is_plain_word_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '_': case '.': case '/': case ':': case '=': case '+':
    case ',': case '@': case '%': case '^': case '-':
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

std::string build_compiler_command(const std::string& compiler_name,
                                   const std::string& source_name,
                                   const std::vector<std::string>& compiler_options) {
  std::string command = compiler_name;
  command += ' ';
  command += file_argument(with_extension(source_name, ".cc"));
  command += ' ';
  for (const std::string& option : compiler_options) {
    command += shell_quote(option);
    command += ' ';
  }
  command += " 1> ";
  command += shell_quote(with_extension(source_name, ".err"));
  command += " 2>&1";
  return command;
}

Result<int> run_compiler(const std::string& compiler_name, const std::string& source_name,
                         const std::vector<std::string>& compiler_options) {
  const std::string capture = with_extension(source_name, ".err");
  const int emptied = ::open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (emptied < 0 || ::close(emptied) != 0) {
    return failure("1, FILE, file '" + capture + "' cannot be written\n");
  }

  // A parent that ignores SIGCHLD hands that on, and then no child's status
  // can be waited for: neither ours nor, in turn, the compiler's own.
  ::signal(SIGCHLD, SIG_DFL);
  const std::string command = build_compiler_command(compiler_name, source_name, compiler_options);
  std::fflush(stdout);
  // As `system` runs it: "sh -c <command>", so the shell's own messages
  // begin with "sh: ".
  char shell[] = "sh";
  char dash_c[] = "-c";
  char* const argv[] = {shell, dash_c, const_cast<char*>(command.c_str()), nullptr};
  pid_t child = 0;
  if (::posix_spawn(&child, "/bin/sh", nullptr, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return int{status};
}

}  // namespace rfpp
