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

// How the compiler's run ended: its wait status, and the signal that ended
// rfpp's wait (SIGTERM, SIGINT, SIGHUP or SIGQUIT, which rfpp passed on to
// the compiler), 0 for none.
struct CompilerRun {
  int status = 0;
  int signal = 0;
};

// Runs the compiler on `generated_file` through the command processor, in a
// process group of its own, its standard input /dev/null, its standard
// output and standard error captured in `capture_file`, and waits for it: a
// SIGTERM, SIGINT, SIGHUP or SIGQUIT that rfpp receives meanwhile (and does
// not ignore) goes on to the whole group, and the run still waits for the
// command to end, so that nothing it started outlives rfpp. Fails when
// the command processor could not be started (a command line beyond the
// system's limit, say).
Result<CompilerRun> run_compiler(const std::string& compiler_name, const std::string& generated_file,
                                 const std::string& capture_file, const std::vector<std::string>& compiler_options);

}  // namespace rfpp
