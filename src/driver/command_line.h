#pragma once

#include <string>
#include <vector>

#include "util/result.h"

namespace rfpp {

// What the command line asks for.
enum class Request {
  run,      // translate the source, and compile it unless translate_only
  help,     // "rfpp --help": print the help text
  version,  // "rfpp --version": print the version
};

// What the command line `rfpp -compiler <compiler> [options] <src>` asks for.
struct CommandLine {
  Request request = Request::run;
  std::string compiler_name;                  // the word after "-compiler"
  std::string source_name;                    // the last argument, unchanged
  std::vector<std::string> compiler_options;  // every other argument, in order
  // rfpp's own options, words no compiler takes; never handed to the compiler.
  bool translate_only = false;   // --translate-only: write <src>.cc and stop
  bool line_directives = false;  // --line-directives: #line directives naming the .rf file
  bool cxx_functions = false;    // --cxx-functions: C++'s own function bodies
  bool gnu_messages = false;     // --gnu-messages: messages in the compiler's form, on standard error
  bool language_server = false;  // --language-server, which must stand alone
};

// `arguments` are the words after the program's own name. Fails with the usage
// text when there is none, and with the missing-compiler message when no
// "-compiler" stands among the words before the last (unless the run only
// translates).
Result<CommandLine> read_command_line(const std::vector<std::string>& arguments);

// Whether the words before the last ask for messages in the compiler's form,
// also when the command line fails.
bool asks_for_gnu_messages(const std::vector<std::string>& arguments);

// The text "rfpp --help" prints.
std::string help_text();

// The text "rfpp --version" prints: "rfpp <version>" and a newline.
std::string version_text();

}  // namespace rfpp
