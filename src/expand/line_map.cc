/*
 * Fills a map from generated lines to source lines, during output or from "#line" directives, and
 * looks lines up; entries count from 0, directives and lookups from 1.
 */
#include "expand/line_map.h"

#include <charconv>

#include "util/huge_pages.h"

namespace rfpp {

LineMapOutput::LineMapOutput(const SourceModel& model, const LineTable& lines, OutputBuffer& out, LineMap& map)
    : text_(model.text), lines_(lines), out_(out), map_(map) {
  // The preset entry must be back: copy() and end_line() add entries only after a newline, so
  // never one for the first line.
  map_ = LineMap{};
  reserve_in_huge_pages(map_.source_lines, static_cast<std::size_t>(lines.count()));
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
    // A number too large for Index leaves `number` at 0, so the line counts as ordinary text.
    if (line.substr(0, 6) == "#line " && std::from_chars(digits, line.data() + line.size(), number).ptr != digits &&
        number > 0) {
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
