#pragma once

#include <string>
#include <string_view>

#include "compile/positions.h"
#include "expand/line_map.h"
#include "util/result.h"

namespace rfpp {

// One captured line as it is printed: a line whose first colon follows ".cc"
// names the .rf file instead (the name before ".cc" with ".rf" added unless
// it already ends in ".rf"), and a line number right after that colon is
// mapped to its source line (and an extra newline follows). With `positions`,
// a line number followed at once by a column (":<digits>:") names the source
// line and column of the generated character there. Every other line is
// returned unchanged.
std::string rewrite_diagnostic_line(std::string_view line, const LineMap& map, const PositionMap* positions = nullptr);

// Whether a line of the captured text may name the generated file, so that
// the line map is needed: every such line holds ".cc:".
bool may_name_generated_file(std::string_view captured);

// What the filter prints, and the run's exit status: 1 when the compiler
// printed any line or failed without printing; 0 otherwise.
struct FilteredDiagnostics {
  std::string printed;
  int status = 0;
  Status silent_failure;  // a compiler that failed without printing: the message at the end of `printed`
};

// The filter as the captured text is read, a line at a time: each line
// rewritten as it comes, and at the end the run's status.
class DiagnosticFilter {
 public:
  DiagnosticFilter(const std::string& compiler_name, int compiler_status)
      : compiler_name_(compiler_name), compiler_status_(compiler_status) {}
  // One captured line (with its newline), rewritten; a later piece of a line
  // too long to be read whole goes as it is.
  std::string line(std::string_view line, const LineMap& map, const PositionMap* positions = nullptr,
                   bool continues = false);
  // The status, what is left to print (the newline a mapped last line
  // gains), and after a compiler that failed without printing, its message.
  FilteredDiagnostics finish() const;

 private:
  std::string compiler_name_;
  int compiler_status_;
  std::size_t lines_ = 0;
  bool newline_due_ = false;  // after the pieces of a long mapped line
};

// Every line of `captured` rewritten; after a compiler that failed without
// printing, its message. `compiler_status` is the wait status of the
// compiler command.
FilteredDiagnostics filter_diagnostics(std::string_view captured, const LineMap& map, const std::string& compiler_name,
                                       int compiler_status, const PositionMap* positions = nullptr);

// Whether a line of the captured text may name a column of the generated
// file, so that its positions are needed: such a line holds ".cc:" followed
// by digits, ':' and digits.
bool may_name_generated_column(std::string_view captured);

}  // namespace rfpp
