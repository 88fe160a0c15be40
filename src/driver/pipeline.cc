#include "driver/pipeline.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "compile/compiler.h"
#include "compile/compiler_outputs.h"
#include "compile/diagnostics.h"
#include "compile/positions.h"
#include "driver/command_line.h"
#include "driver/run_files.h"
#include "expand/refinement_index.h"
#include "expand/translate.h"
#include "expand/warnings.h"
#include "source/line_table.h"
#include "source/messages.h"
#include "source/scanner.h"
#include "util/atomic_file.h"
#include "util/file_reading.h"
#include "util/line_reader.h"
#include "util/text.h"

namespace rfpp {

namespace {

// Where and in which form rfpp's messages go: by default every message on
// standard output, in the forms of old; with --gnu-messages all of them on
// standard error, rfpp's own as compilers print theirs.
struct Messages {
  bool gnu = false;
  std::string source_path;  // the source as the run names it

  void print(std::string_view text) const {
    std::FILE* const stream = gnu ? stderr : stdout;
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
  }

  // Prints the failure; the run ends with status 1.
  int fail(const Status& status) const {
    if (!gnu) {
      print(status.message);
      return 1;
    }
    const auto at = [this](const SourceNote& note, std::string_view kind) {
      return source_path + ':' + std::to_string(note.line) + ':' + std::to_string(note.column) + ": " +
             std::string(kind) + ": " + note.text + '\n';
    };
    if (status.error) {
      print(at(*status.error, "error") + (status.note ? at(*status.note, "note") : std::string()));
    } else {
      print("rfpp: error: " + (status.text.empty() ? status.message : status.text + '\n'));
    }
    return 1;
  }
};

// Writes the expansion to the generated file, with line directives when
// `lines` are given. The file appears complete or not at all: an earlier one
// stays as it was when the run fails.
Status write_generated_file(const RunFiles& files, const RefinementIndex& index, const LineTable* lines,
                            ExpansionFacts* facts) {
  AtomicFile file;
  if (!open_atomic_file(file, files.generated)) return file_not_writable(files.generated);
  OutputBuffer out;
  out.descriptor = file.descriptor;
  Status expanded = expand_into(index, lines, directive_file_name(files.source), out, nullptr, facts);
  if (expanded.failed || out.error != 0) {
    discard_atomic_file(file);
    return expanded.failed ? expanded : file_not_writable(files.generated);
  }
  if (!commit_atomic_file(file)) return file_not_writable(files.generated);
  return success();
}

// How the compiler's lines and columns of the generated file become the
// source's: the line map, read from the file's line directives or made by
// expanding the source again without its text; without line directives also
// the places of columns, through the source map of the expansion made again
// in memory (while it stays under 64 MiB; else columns stay as they are).
// Made only when the compiler names that file (3.6 % of the instructions of
// a run, and 8 % of its peak memory, on sources of many functions).
class GeneratedPlaces {
 public:
  GeneratedPlaces(const CommandLine& run, const RunFiles& files, const RefinementIndex& index)
      : run_(run), files_(files), index_(index) {}
  GeneratedPlaces(const GeneratedPlaces&) = delete;
  GeneratedPlaces& operator=(const GeneratedPlaces&) = delete;

  // Makes what a captured line needs, when it is the first to need it.
  void prepare_for(std::string_view line) {
    if (!map_made_ && may_name_generated_file(line)) make_map();
    if (!positions_tried_ && !run_.line_directives && may_name_generated_column(line)) make_positions();
  }
  const LineMap& map() const { return map_; }
  const PositionMap* positions() const { return positions_ ? &*positions_ : nullptr; }

 private:
  void make_map() {
    map_made_ = true;
    if (run_.line_directives) {
      map_ = line_map_of_directives(read_file(files_.generated).text.view());
      return;
    }
    source_lines_ = list_lines(index_.model().text);
    map_ = map_expanded_lines(index_, source_lines_);
  }
  void make_positions() {
    positions_tried_ = true;
    generated_.memory_limit = std::size_t{64} << 20;
    if (!expand_plain(index_, generated_, &source_map_).failed && generated_.error == 0) {
      positions_.emplace(index_.model().text, source_lines_, generated_.memory, source_map_,
                         compiler_column_unit(run_.compiler_name, run_.compiler_options));
    }
  }

  const CommandLine& run_;
  const RunFiles& files_;
  const RefinementIndex& index_;
  bool map_made_ = false;
  bool positions_tried_ = false;
  LineMap map_;
  LineTable source_lines_;
  OutputBuffer generated_;
  SourceMap source_map_;
  std::optional<PositionMap> positions_;
};

// The most of the captured text held at once: it is read, mapped and
// printed a line at a time, and a longer line in pieces of this size.
constexpr std::size_t capture_line_limit = std::size_t{1} << 20;

// What the compiler printed, read from the capture file, mapped and printed
// as it is read; the run's status.
FilteredDiagnostics filter_capture(const CommandLine& run, const RunFiles& files, const RefinementIndex& index,
                                   int compiler_status, const Messages& messages) {
  DiagnosticFilter filter(run.compiler_name, compiler_status);
  GeneratedPlaces places(run, files, index);
  // An absent or unreadable capture file counts as holding no line.
  const int descriptor = ::open(files.capture.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor >= 0) {
    LineReader reader(descriptor, capture_line_limit);
    std::string printed;
    try {
      for (LineReader::Piece piece; reader.next(piece);) {
        if (!piece.continues) places.prepare_for(piece.text);
        printed += filter.line(piece.text, places.map(), places.positions(), piece.continues);
        // Printed in blocks, not a write a line.
        if (printed.size() >= std::size_t{1} << 16) messages.print(std::exchange(printed, {}));
      }
    } catch (...) {
      ::close(descriptor);
      throw;
    }
    ::close(descriptor);
    messages.print(printed);
  }
  return filter.finish();
}

// rfpp's warnings, "<source>:<line>:<column>: warning: <text>", lines and
// columns from 1.
std::string warning_lines(const std::string& source_path, const SourceModel& model,
                          const std::vector<Warning>& warnings) {
  std::string printed;
  // The warnings come in the order of their places: lines are counted on
  // from one to the next.
  std::size_t counted = 0;
  Index line = 0;
  for (const Warning& warning : warnings) {
    line += static_cast<Index>(std::count(model.text.begin() + static_cast<std::ptrdiff_t>(counted),
                                          model.text.begin() + static_cast<std::ptrdiff_t>(warning.offset), '\n'));
    counted = warning.offset;
    const std::size_t column = warning.offset - line_begin_before(model.text, warning.offset) + 1;
    printed += source_path + ':' + std::to_string(line + 1) + ':' + std::to_string(column) +
               ": warning: " + warning.text + '\n';
  }
  return printed;
}

// Ends the process by signal `number`, as its default action does.
[[noreturn]] void end_by_signal(int number) {
  std::fflush(stdout);
  ::signal(number, SIG_DFL);
  ::raise(number);
  std::_Exit(128 + number);  // (were it blocked)
}

// The stages, once the command line is read.
int translate_and_compile(const CommandLine& run, const Messages& messages) {
  const RunFiles files = name_run_files(run.source_name);
  const auto fail = [&messages](const Status& status) { return messages.fail(status); };
  const auto print = [&messages](std::string_view text) { messages.print(text); };
  // Held until the run ends, files removed and all.
  LockedSource source(files.source);
  if (!source.file().opened) return fail(file_not_found(files.source));
  if (!source.file().complete) return fail(file_not_readable(files.source));
  const CheckedSource checked =
      check_source(std::move(source.file().text), run.cxx_functions ? FunctionBodies::cxx : FunctionBodies::dialect);
  if (!checked.expandable()) return fail(checked.status);
  const SourceModel& model = *checked.model;
  const RefinementIndex& index = *checked.index;
  // Lines are counted only for what needs them: line directives here, the
  // line map below.
  std::optional<LineTable> lines;
  if (run.line_directives) lines = list_lines(model.text);
  // The compiler's own option -w silences rfpp's warnings too; then nothing
  // is noted for them.
  const bool warn =
      std::find(run.compiler_options.begin(), run.compiler_options.end(), "-w") == run.compiler_options.end();
  ExpansionFacts facts;
  const Status written = write_generated_file(files, index, lines ? &*lines : nullptr, warn ? &facts : nullptr);
  if (written.failed) return fail(written);
  if (warn) print(warning_lines(files.source, model, find_warnings(index, facts)));
  if (run.translate_only) return 0;

  // Emptied first, so that an earlier run's capture is never taken for this
  // run's.
  if (!empty_file(files.capture)) return fail(file_not_writable(files.capture));
  // Whatever the compiler was asked to write must not look up to date after
  // a failed run, nor when memory runs out while the map is made.
  const std::vector<std::string> outputs = compiler_outputs(files.object, files.generated, run.compiler_options);
  const Result<CompilerRun> compiler_status =
      run_compiler(run.compiler_name, files.generated, files.capture, run.compiler_options);
  if (!compiler_status.failed() && compiler_status.value.signal != 0) {
    // Stopped from outside: what the run was to write must not look up to
    // date, and rfpp ends as the signal says, once the compiler has.
    remove_compiler_outputs(files, outputs);
    end_by_signal(compiler_status.value.signal);
  }
  int status = 1;
  try {
    if (compiler_status.failed()) {
      fail(compiler_status.status);
    } else {
      const FilteredDiagnostics filtered = filter_capture(run, files, index, compiler_status.value.status, messages);
      if (filtered.silent_failure.failed) {
        fail(filtered.silent_failure);
      } else {
        print(filtered.printed);
      }
      status = filtered.status;
    }
  } catch (...) {
    remove_compiler_outputs(files, outputs);
    throw;
  }
  if (status != 0) remove_compiler_outputs(files, outputs);
  return status;
}

}  // namespace

int run_pipeline(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const Result<CommandLine> command_line = read_command_line(arguments);
  Messages messages{asks_for_gnu_messages(arguments), {}};
  if (command_line.failed()) return messages.fail(command_line.status);
  switch (command_line.value.request) {
    case Request::help:
      messages.print(help_text());
      return 0;
    case Request::version:
      messages.print(version_text());
      return 0;
    case Request::run:
      break;
  }
  messages.source_path = name_run_files(command_line.value.source_name).source;
  // Memory that cannot be had is the one exception any stage may raise; the
  // stages' own files are dropped as it passes, so the run ends cleanly.
  try {
    return translate_and_compile(command_line.value, messages);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  return messages.fail(out_of_memory(messages.source_path));
}

}  // namespace rfpp
