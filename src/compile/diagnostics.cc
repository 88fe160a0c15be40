#include "compile/diagnostics.h"

#include <cstdint>
#include <limits>

#include "source/messages.h"
#include "util/text.h"

namespace rfpp {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The decimal value of `digits`, or the largest Index when it does not fit.
Index parse_line_number(std::string_view digits) {
  constexpr Index largest = std::numeric_limits<Index>::max();
  Index value = 0;
  for (const char c : digits) {
    const Index digit = c - '0';
    if (value > (largest - digit) / 10) return largest;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

std::string rewrite_diagnostic_line(std::string_view line, const LineMap& map) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon < 3 || line.substr(colon - 3, 3) != ".cc") {
    return std::string(line);
  }
  // The file that was read: "prog.rf" for "prog.cc", and for "prog.rf.cc"
  // (the source named with its extension) just "prog.rf".
  std::string rewritten = substring(line, 0, colon - 3);
  if (!(rewritten.size() >= 3 && rewritten.compare(rewritten.size() - 3, 3, ".rf") == 0)) {
    rewritten += ".rf";
  }
  rewritten += ':';
  std::size_t digits_end = colon + 1;
  while (digits_end < line.size() && is_digit(line[digits_end])) ++digits_end;
  if (digits_end == colon + 1) {
    rewritten += tail_from(line, colon + 1);
    return rewritten;
  }
  const Index n = parse_line_number(line.substr(colon + 1, digits_end - colon - 1));
  rewritten += std::to_string(map_output_line(map, n));
  rewritten += tail_from(line, digits_end);
  rewritten += '\n';
  return rewritten;
}

bool may_name_generated_file(std::string_view captured) { return captured.find(".cc:") != std::string_view::npos; }

FilteredDiagnostics filter_diagnostics(std::string_view captured, const LineMap& map,
                                       const std::string& compiler_name, int compiler_status) {
  FilteredDiagnostics filtered;
  std::size_t lines = 0;
  std::size_t begin = 0;
  while (begin < captured.size()) {
    std::size_t end = captured.find('\n', begin);
    end = end == std::string_view::npos ? captured.size() : end + 1;
    filtered.printed += rewrite_diagnostic_line(captured.substr(begin, end - begin), map);
    ++lines;
    begin = end;
  }
  const bool compiler_failed = compiler_status != 0;
  if (lines == 0 && !compiler_failed) return filtered;
  if (lines == 0) filtered.printed += compiler_failed_silently(compiler_name, compiler_status).message;
  filtered.status = 1;
  return filtered;
}

}  // namespace rfpp
