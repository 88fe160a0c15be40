#include "driver/command_line.h"

namespace rfpp {

Result<CommandLine> read_command_line(const std::vector<std::string>& arguments) {
  if (arguments.empty()) {
    return failure("usage : rfpp -complier <gcc_executbale> [options] <src>\n");
  }
  CommandLine command_line;
  bool compiler_given = false;
  const std::size_t last = arguments.size() - 1;
  for (std::size_t i = 0; i < last; ++i) {
    if (arguments[i] == "-compiler") {
      // The next word is the compiler, whatever it is, even the last one.
      compiler_given = true;
      command_line.compiler_name = arguments[i + 1];
      ++i;
    } else {
      command_line.compiler_options.push_back(arguments[i]);
    }
  }
  command_line.source_name = arguments[last];
  if (!compiler_given) return failure("Idiot, tell me what compiler to use !!!\n");
  return command_line;
}

}  // namespace rfpp
