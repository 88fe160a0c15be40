#include "driver/pipeline.h"

#include <cstdio>
#include <string>
#include <vector>

#include "compile/compiler.h"
#include "compile/diagnostics.h"
#include "driver/command_line.h"
#include "driver/memory.h"
#include "expand/lookup.h"
#include "expand/writer.h"
#include "source/scanner.h"

namespace rfpp {

namespace {

int fail(const StageResult& result) {
  std::fwrite(result.message.data(), 1, result.message.size(), stdout);
  std::fflush(stdout);
  return 1;
}

}  // namespace

int run_pipeline(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  CommandLine command_line;
  StageResult result = read_command_line(arguments, command_line);
  if (result.failed) return fail(result);

  result = scan_source(command_line.source_name);
  if (result.failed) return fail(result);
  result = check_duplicate_refinements();
  if (result.failed) return fail(result);
  result = write_expanded_source(command_line.source_name);
  finish_prefaulting();
  if (result.failed) return fail(result);

  const int compiler_status = run_compiler(command_line.compiler_name, command_line.source_name,
                                           command_line.compiler_options);
  return filter_diagnostics(command_line.source_name, command_line.compiler_name,
                            compiler_status);
}

}  // namespace rfpp
