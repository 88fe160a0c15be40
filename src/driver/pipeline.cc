#include "driver/pipeline.h"

#include <cstdio>
#include <string>
#include <vector>

#include "compile/compiler.h"
#include "compile/diagnostics.h"
#include "driver/command_line.h"
#include "expand/refinement_index.h"
#include "expand/writer.h"
#include "source/scanner.h"

namespace rfpp {

namespace {

// Prints the one line of a failure; the run ends with status 1.
int fail(const Status& status) {
  std::fwrite(status.message.data(), 1, status.message.size(), stdout);
  std::fflush(stdout);
  return 1;
}

}  // namespace

int run_pipeline(int argc, char** argv) {
  const Result<CommandLine> command_line =
      read_command_line(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  if (command_line.failed()) return fail(command_line.status);
  const CommandLine& run = command_line.value;

  const Result<SourceModel> model = scan_source(run.source_name);
  if (model.failed()) return fail(model.status);
  const RefinementIndex index = index_refinements(model.value);
  const Status checked = check_duplicate_refinements(model.value, index);
  if (checked.failed) return fail(checked);
  const Result<LineMap> line_map = write_expanded_source(run.source_name, model.value, index);
  if (line_map.failed()) return fail(line_map.status);

  const int compiler_status = run_compiler(run.compiler_name, run.source_name, run.compiler_options);
  return filter_diagnostics(run.source_name, run.compiler_name, compiler_status, line_map.value);
}

}  // namespace rfpp
