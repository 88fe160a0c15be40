#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "expand/line_map.h"

namespace rfpp {

// One captured line as it is printed: a line whose first colon follows ".cc"
// names the .rf file instead (the name before ".cc" with ".rf" added unless
// it already ends in ".rf"), and a line number right after that colon is
// mapped to its source line (and an extra newline follows). Every other line
// is returned unchanged.
std::string rewrite_diagnostic_line(std::string_view line, const LineMap& map);

// Prints every line of <src>.err, rewritten, on standard output. Returns the
// run's exit status: 1 when the compiler printed any line or failed without
// printing; 0 otherwise. `compiler_status` is the wait status of the compiler
// command. `line_map` makes the map of the generated file's lines; it is
// called only when the captured text holds ".cc:", as every line that names
// a .cc file does.
int filter_diagnostics(const std::string& source_name, const std::string& compiler_name,
                       int compiler_status, const std::function<LineMap()>& line_map);

}  // namespace rfpp
