#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace rfpp {

// `word` as one word for the command processor: unchanged when it is not
// empty and holds only characters from A-Za-z0-9_./:=+,@%^-, else in single
// quotes with each embedded single quote written as '\''.
std::string shell_quote(std::string_view word);

// "<compiler> <generated> <options> 1> <capture> 2>&1", each option followed
// by one blank. The compiler word goes in as written (it may be a launcher and
// a compiler); file names and options are quoted, so each reaches the
// compiler as exactly one argument.
std::string build_compiler_command(const std::string& compiler_name, const std::string& generated_file,
                                   const std::string& capture_file, const std::vector<std::string>& compiler_options);

// Runs the compiler on `generated_file` through the command processor, its
// standard output and standard error captured in `capture_file`, and waits
// for it. Returns the command's wait status; fails when the command processor
// could not be started (a command line beyond the system's limit, say).
Result<int> run_compiler(const std::string& compiler_name, const std::string& generated_file,
                         const std::string& capture_file, const std::vector<std::string>& compiler_options);

}  // namespace rfpp
