/*
 * Turns compiler output that names the generated .cc file into output that names the .rf source.
 * filter_diagnostics cuts the captured text after its newlines and hands each piece to a
 * DiagnosticFilter, which has rewrite_diagnostic_line translate it. The filter carries a line
 * count and an owed newline from call to call, so pieces must come in order and finish must come
 * last.
 */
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
    // Tested before multiplying, so that the next step cannot overflow. Were the largest value
    // 127, then 12 followed by digit 8 gives 12 > (127 - 8) / 10 = 11 and returns 127, while digit
    // 7 gives 12 > 12, false, and goes on to 127 exactly.
    if (value > (largest - digit) / 10) return largest;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

std::string rewrite_diagnostic_line(std::string_view line, const LineMap& map, const PositionMap* positions) {
  const std::size_t colon = line.find(':');
  // Only the first colon of the line counts. The test colon < 3 must stand before the substr,
  // since colon - 3 is unsigned and would wrap round.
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
  // No line number, as in "prog.cc: error": only the name changes, and no newline is added.
  if (digits_end == colon + 1) {
    rewritten += tail_from(line, colon + 1);
    return rewritten;
  }
  const Index n = parse_line_number(line.substr(colon + 1, digits_end - colon - 1));
  // A column right after the line, ":<digits>:": both name the source
  // character that the generated one there came from.
  std::size_t column_end = digits_end + 1;
  while (column_end < line.size() && is_digit(line[column_end])) ++column_end;
  // "prog.cc:12:5: error" passes. "prog.cc:12: error" does not, because column_end stays at
  // digits_end + 1 when no digit follows the second colon.
  if (positions != nullptr && digits_end < line.size() && line[digits_end] == ':' && column_end > digits_end + 1 &&
      column_end < line.size() && line[column_end] == ':') {
    const Index column = parse_line_number(line.substr(digits_end + 1, column_end - digits_end - 1));
    // When there is no source place, control falls through to the line map, and the tail from
    // digits_end keeps the compiler's own column.
    if (const std::optional<SourcePosition> place = positions->source_position(n, column)) {
      rewritten += std::to_string(place->line) + ':' + std::to_string(place->column);
      rewritten += tail_from(line, column_end);
      rewritten += '\n';
      return rewritten;
    }
  }
  rewritten += std::to_string(map_output_line(map, n));
  rewritten += tail_from(line, digits_end);
  rewritten += '\n';
  return rewritten;
}

bool may_name_generated_file(std::string_view captured) { return captured.find(".cc:") != std::string_view::npos; }

bool may_name_generated_column(std::string_view captured) {
  // Looks at each ".cc:" in the text, not just at a line's first colon, so it may say yes for a
  // line that the rewriting leaves alone.
  for (std::size_t at = captured.find(".cc:"); at != std::string_view::npos; at = captured.find(".cc:", at + 1)) {
    std::size_t q = at + 4;
    const std::size_t line_digits = q;
    while (q < captured.size() && is_digit(captured[q])) ++q;
    if (q == line_digits || q + 1 >= captured.size() || captured[q] != ':' || !is_digit(captured[q + 1])) continue;
    return true;
  }
  return false;
}

std::string DiagnosticFilter::line(std::string_view line, const LineMap& map, const PositionMap* positions,
                                   bool continues) {
  std::string printed;
  if (continues) {
    printed = line;
  } else {
    // Counts lines, not pieces: finish takes a count of zero to mean that the compiler printed
    // nothing.
    ++lines_;
    printed = rewrite_diagnostic_line(line, map, positions);
    // The newline a mapped line gains goes after its last piece.
    newline_due_ = !line.ends_with('\n') && printed.ends_with('\n');
    // For "prog.cc:3: a" followed by the piece "b\n", the newline gained by the first is held back
    // here and the second comes out as "b\n\n".
    if (newline_due_) printed.pop_back();
  }
  if (newline_due_ && line.ends_with('\n')) {
    printed += '\n';
    newline_due_ = false;
  }
  return printed;
}

FilteredDiagnostics DiagnosticFilter::finish() const {
  FilteredDiagnostics filtered;
  // (The last line had no newline.)
  if (newline_due_) filtered.printed.push_back('\n');
  const bool compiler_failed = compiler_status_ != 0;
  if (lines_ == 0 && !compiler_failed) return filtered;
  if (lines_ == 0) {
    filtered.silent_failure = compiler_failed_silently(compiler_name_, compiler_status_);
    // The assignment loses nothing: a newline can be due only after a line was counted.
    filtered.printed = filtered.silent_failure.message;
  }
  // Reached with compiler status 0 too, when there was output such as a warning.
  filtered.status = 1;
  return filtered;
}

FilteredDiagnostics filter_diagnostics(std::string_view captured, const LineMap& map, const std::string& compiler_name,
                                       int compiler_status, const PositionMap* positions) {
  DiagnosticFilter filter(compiler_name, compiler_status);
  std::string printed;
  std::size_t begin = 0;
  while (begin < captured.size()) {
    std::size_t end = captured.find('\n', begin);
    // The newline stays with its line: "a\nb" is cut into "a\n" and "b".
    end = end == std::string_view::npos ? captured.size() : end + 1;
    printed += filter.line(captured.substr(begin, end - begin), map, positions);
    begin = end;
  }
  FilteredDiagnostics filtered = filter.finish();
  filtered.printed.insert(0, printed);
  return filtered;
}

}  // namespace rfpp
