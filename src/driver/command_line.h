#pragma once

#include <string>
#include <vector>

#include "util/result.h"

namespace rfpp {

// What the command line `rfpp -compiler <compiler> [options] <src>` asks for.
struct CommandLine {
  std::string compiler_name;                  // the word after "-compiler"
  std::string source_name;                    // the last argument, unchanged
  std::vector<std::string> compiler_options;  // every other argument, in order
};

// `arguments` are the words after the program's own name. Fails with the usage
// text when there is none, and with the missing-compiler message when no
// "-compiler" stands among the words before the last.
Result<CommandLine> read_command_line(const std::vector<std::string>& arguments);

}  // namespace rfpp
