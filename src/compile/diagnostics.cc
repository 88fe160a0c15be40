#include "compile/diagnostics.h"

#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <limits>

#include "util/file_reading.h"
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

std::string silent_failure_message(const std::string& compiler_name, int status) {
  const std::string who = "1, COMPILER, '" + compiler_name + "' ";
  if (status == -1) return who + "could not be run\n";
  if (WIFSIGNALED(status)) {
    return who + "was killed by signal " + std::to_string(WTERMSIG(status)) +
           " and printed nothing\n";
  }
  return who + "failed with exit status " + std::to_string(WEXITSTATUS(status)) +
         " and printed nothing\n";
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

int filter_diagnostics(const std::string& source_name, const std::string& compiler_name,
                       int compiler_status, const std::function<LineMap()>& line_map) {
  // An absent or unreadable capture file counts as holding no line.
  const FileText capture = read_file(with_extension(source_name, ".err"));
  const std::string_view captured = capture.text.view();
  // Only a line whose first colon follows ".cc" is mapped.
  const LineMap map = captured.find(".cc:") != std::string_view::npos ? line_map() : LineMap{};

  std::size_t lines = 0;
  std::size_t begin = 0;
  while (begin < captured.size()) {
    std::size_t end = captured.find('\n', begin);
    end = end == std::string_view::npos ? captured.size() : end + 1;
    const std::string printed =
        rewrite_diagnostic_line(captured.substr(begin, end - begin), map);
    std::fwrite(printed.data(), 1, printed.size(), stdout);
    ++lines;
    begin = end;
  }

  const bool compiler_failed = compiler_status != 0;
  if (lines == 0 && !compiler_failed) return 0;
  if (lines == 0) {
    const std::string message = silent_failure_message(compiler_name, compiler_status);
    std::fwrite(message.data(), 1, message.size(), stdout);
  }
  std::fflush(stdout);
  return 1;
}

}  // namespace rfpp
