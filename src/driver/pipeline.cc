#include "driver/pipeline.h"

#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "compile/compiler.h"
#include "compile/compiler_outputs.h"
#include "compile/diagnostics.h"
#include "driver/command_line.h"
#include "expand/refinement_index.h"
#include "expand/writer.h"
#include "source/scanner.h"
#include "util/file_reading.h"
#include "util/text.h"

namespace rfpp {

namespace {

void print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// Prints the one line of a failure; the run ends with status 1.
int fail(const Status& status) {
  print(status.message);
  return 1;
}

// The stages, once the command line is read.
int translate_and_compile(const CommandLine& run) {
  Result<SourceModel> model = scan_source(
      run.source_name, run.cxx_functions ? FunctionBodies::cxx : FunctionBodies::dialect);
  if (model.failed()) return fail(model.status);
  const RefinementIndex index = index_refinements(model.value);
  const Status checked = check_duplicate_refinements(model.value, index);
  if (checked.failed) return fail(checked);
  // Line numbers are counted only for what needs them: line directives, and
  // the map of the generated file's lines below.
  if (run.line_directives) list_lines(model.value);
  const Status written =
      write_expanded_source(run.source_name, model.value, index, run.line_directives);
  if (written.failed) return fail(written);
  if (run.translate_only) return 0;

  const Result<int> compiler_status =
      run_compiler(run.compiler_name, run.source_name, run.compiler_options);
  if (compiler_status.failed()) return fail(compiler_status.status);
  // The map from the generated file's lines to the source's is made only
  // when the compiler names that file: a file with line directives is read
  // for it, else the expansion is made again without its text.
  const auto line_map = [&run, &model, &index] {
    if (run.line_directives) {
      return line_map_of_directives(read_file(with_extension(run.source_name, ".cc")).text.view());
    }
    list_lines(model.value);
    return map_expanded_lines(model.value, index);
  };
  // Whatever the compiler was asked to write must not look up to date after
  // a failed run, nor when memory runs out while the map is made.
  int status = 0;
  try {
    status = filter_diagnostics(run.source_name, run.compiler_name, compiler_status.value, line_map);
  } catch (...) {
    remove_compiler_outputs(run.source_name, run.compiler_options);
    throw;
  }
  if (status != 0) remove_compiler_outputs(run.source_name, run.compiler_options);
  return status;
}

}  // namespace

int run_pipeline(int argc, char** argv) {
  const Result<CommandLine> command_line =
      read_command_line(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  if (command_line.failed()) return fail(command_line.status);
  switch (command_line.value.request) {
    case Request::help:
      print(help_text());
      return 0;
    case Request::version:
      print(version_text());
      return 0;
    case Request::run:
      break;
  }
  // Memory that cannot be had is the one exception any stage may raise; the
  // stages' own files are dropped as it passes, so the run ends cleanly.
  try {
    return translate_and_compile(command_line.value);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  return fail(failure("1, MEMORY, out of memory while translating '" +
                      with_extension(command_line.value.source_name, ".rf") + "'\n"));
}

}  // namespace rfpp
