#include "expand/line_map.h"

#include <charconv>

namespace rfpp {

void emit_line_break(OutputBuffer& out, LineMap& map, Index line) {
  if (map.last_emitted_char == '\n') map.source_lines.push_back(line);
  put(out, "\n");
  map.last_emitted_char = '\n';
}

LineMap line_map_of_directives(std::string_view generated) {
  LineMap map;
  map.source_lines.clear();
  Index next = 0;  // the line, from 0, the next output line stands for
  for (std::size_t begin = 0; begin < generated.size();) {
    std::size_t end = generated.find('\n', begin);
    end = end == std::string_view::npos ? generated.size() : end + 1;
    const std::string_view line = generated.substr(begin, end - begin);
    Index number = 0;
    const char* const digits = line.data() + 6;
    if (line.substr(0, 6) == "#line " &&
        std::from_chars(digits, line.data() + line.size(), number).ptr != digits && number > 0) {
      next = number - 1;
      map.source_lines.push_back(next);
    } else {
      map.source_lines.push_back(next++);
    }
    begin = end;
  }
  return map;
}

Index map_output_line(const LineMap& map, Index n) {
  if (map.source_lines.empty()) return 1;
  const auto count = static_cast<Index>(map.source_lines.size());
  Index k = n < 1 ? 0 : n - 1;
  if (k >= count) k = count - 1;
  return map.source_lines[static_cast<std::size_t>(k)] + 1;
}

}  // namespace rfpp
