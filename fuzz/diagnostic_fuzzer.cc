// Feeds arbitrary lines and arbitrary line maps to the diagnostic-line
// rewriter and checks what every rewritten line must look like.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "compile/diagnostics.h"
#include "expand/line_map.h"

namespace {

void check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first bytes give the map (one entry per byte, at most 64), the rest
  // the captured text.
  if (size == 0) return 0;
  const std::size_t entries = 1 + data[0] % 64;
  rfpp::LineMap map;
  map.source_lines.clear();
  for (std::size_t i = 0; i < entries; ++i) {
    map.source_lines.push_back(i + 1 < size ? data[i + 1] : 0);
  }
  const std::size_t skip = std::min(size, entries + 1);
  const std::string_view text(reinterpret_cast<const char*>(data) + skip, size - skip);

  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    end = end == std::string_view::npos ? text.size() : end + 1;
    const std::string_view line = text.substr(begin, end - begin);
    const std::string printed = rfpp::rewrite_diagnostic_line(line, map);
    const std::size_t colon = line.find(':');
    const bool names_cc = colon != std::string_view::npos && colon >= 3 && line.substr(colon - 3, 3) == ".cc";
    if (!names_cc) {
      check(printed == line, "lines not naming a .cc file are unchanged");
    } else {
      check(printed.compare(0, colon - 3, line, 0, colon - 3) == 0, "the name is kept");
      // "prog.cc" names prog.rf; "prog.rf.cc" (a source named with its
      // extension) names prog.rf itself.
      const bool named_rf = colon >= 6 && line.substr(colon - 6, 3) == ".rf";
      const std::size_t rest = named_rf ? colon - 2 : colon + 1;  // where the text after the colon goes
      check(named_rf ? printed.compare(colon - 3, 1, ":") == 0 : printed.compare(colon - 3, 4, ".rf:") == 0,
            "the .cc becomes .rf, or goes where the name ends in .rf");
      const bool has_number = colon + 1 < line.size() && line[colon + 1] >= '0' && line[colon + 1] <= '9';
      if (has_number) {
        check(!printed.empty() && printed.back() == '\n', "a mapped line ends with a newline");
        std::size_t digits = rest;  // after the name and ".rf:"
        std::size_t value = 0;
        while (digits < printed.size() && printed[digits] >= '0' && printed[digits] <= '9') {
          value = value * 10 + static_cast<std::size_t>(printed[digits] - '0');
          ++digits;
        }
        check(value >= 1 && value <= 256, "the line number comes from the map");
      } else {
        check(printed.size() == line.size() - (named_rf ? 3 : 0), "only the extension changes without a number");
      }
    }
    begin = end;
  }
  return 0;
}
