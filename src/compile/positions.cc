/*
 * Translates a line and column of the generated text into a line and column of the source.
 * compiler_column_unit settles how the compiler counts columns, and PositionMap uses that unit
 * both ways: to turn the column into an offset, which the source map carries over to the source,
 * and to turn the result back into a column.
 */
#include "compile/positions.h"

namespace rfpp {

namespace {

std::string_view without_newline(std::string_view line) {
  return !line.empty() && line.back() == '\n' ? line.substr(0, line.size() - 1) : line;
}

}  // namespace

ColumnUnit compiler_column_unit(const std::string& compiler_name, const std::vector<std::string>& options) {
  ColumnUnit unit;
  std::size_t begin = 0;
  while (begin < compiler_name.size()) {
    std::size_t end = compiler_name.find_first_of(" \t", begin);
    if (end == std::string::npos) end = compiler_name.size();
    const std::string_view word = std::string_view(compiler_name).substr(begin, end - begin);
    const std::size_t slash = word.rfind('/');
    // Directories do not count: "/opt/clang/bin/g++" is taken as g++.
    if ((slash == std::string_view::npos ? word : word.substr(slash + 1)).find("clang") != std::string_view::npos) {
      unit.bytes = true;
    }
    begin = end + 1;
  }
  if (unit.bytes) return unit;
  for (const std::string& option : options) {
    // The last of these options wins, as each overwrites the one before.
    if (option == "-fdiagnostics-column-unit=byte") unit.bytes = true;
    if (option == "-fdiagnostics-column-unit=display") unit.bytes = false;
    if (option.rfind("-ftabstop=", 0) == 0) {
      const std::string digits = option.substr(10);
      // At most three digits, so that stoul cannot overflow. A stop outside 1 to 100 leaves the
      // earlier one in force.
      if (!digits.empty() && digits.size() < 4 && digits.find_first_not_of("0123456789") == std::string::npos) {
        const std::size_t stop = std::stoul(digits);
        if (stop >= 1 && stop <= 100) unit.tab_stop = stop;
      }
    }
  }
  return unit;
}

PositionMap::PositionMap(std::string_view source, const LineTable& source_lines, std::string_view generated,
                         const SourceMap& map, ColumnUnit unit)
    : source_(source),
      generated_(generated),
      source_lines_(source_lines),
      generated_lines_(list_lines(generated)),
      map_(map),
      unit_(unit) {}

std::optional<SourcePosition> PositionMap::source_position(Index line, Index column) const {
  // Compilers count lines from 1, the line table from 0.
  if (line < 1 || line > generated_lines_.count() || column < 1) return std::nullopt;
  const std::size_t begin = generated_lines_.begin(line - 1);
  const std::string_view text = without_newline(generated_lines_.text(line - 1));
  const std::size_t at = begin + offset_of_column(text, static_cast<std::size_t>(column), unit_);
  std::optional<std::size_t> source;
  if (at < begin + text.size()) {
    source = map_.to_source(at);
    if (!source) source = map_.use_of_marker(at);
  }
  // Else one past the last character copied before it on the line.
  for (std::size_t q = std::min(at, begin + text.size()); !source && q > begin; --q) {
    // Stops at the line's start, so no character of an earlier line is used. If "ab;" has a and b
    // copied from offsets 40 and 41 and the ";" added, its column finds b and gives 42.
    if (const std::optional<std::size_t> copied = map_.to_source(q - 1)) source = *copied + 1;
  }
  if (!source) return std::nullopt;
  const Index source_line = source_lines_.at(*source);
  const std::string_view source_text = without_newline(source_lines_.text(source_line));
  const std::size_t offset = *source - source_lines_.begin(source_line);
  return SourcePosition{source_line + 1, static_cast<Index>(column_of(source_text, offset, unit_))};
}

}  // namespace rfpp
