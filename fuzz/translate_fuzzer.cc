// Feeds arbitrary bytes through scanning, the duplicate check and the writer
// (into memory), and checks what the source model and the line map promise.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/block_kernels.h"
#include "expand/line_map.h"
#include "expand/lookup.h"
#include "expand/writer.h"
#include "source/scanner.h"
#include "source/source_model.h"
#include "support/model_snapshot.h"

namespace {

void check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

std::string without_carriage_returns_before_newlines(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

rfpp::Index line_of(std::size_t offset) {
  rfpp::Index line = 0;
  while (line + 1 < rfpp::source_line_count() && rfpp::line_begin(line + 1) <= offset) ++line;
  return line;
}

void check_model(const std::string& text) {
  using namespace rfpp;
  std::size_t newlines = 0;
  for (const char c : text) newlines += c == '\n';
  check(source_line_count() == static_cast<Index>(newlines) + 1, "line count = newlines + 1");
  check(source_lines.front().begin == 0, "the first line begins the text");
  for (Index line = 0; line < source_line_count(); ++line) {
    const std::string_view t = line_text(line);
    const bool last = line + 1 == source_line_count();
    check(last ? t.find('\n') == std::string_view::npos
               : (!t.empty() && t.back() == '\n' && t.find('\n') == t.size() - 1),
          "each line but the last ends at its only newline");
  }
  check(source_mask.size() * 64 >= text.size(), "a mask bit for every character");

  // in_refinement exactly on definition lines: from each header (the line of
  // the character before the body) through the body's last line and on to
  // the closing line; a flagged line always belongs to the nearest header
  // before it, inside that definition's function.
  std::vector<Index> headers;
  for (const Refinement& r : refinements) {
    check(r.function_start_line < r.start_line, "a body starts after its function's brace line");
    check(r.start_line <= r.function_end_line, "a body starts inside its function");
    check(r.function_start_line <= r.end_line && r.end_line <= r.function_end_line,
          "a body ends inside its function");
    const std::size_t body = line_begin(r.start_line) + static_cast<std::size_t>(r.start_column);
    check(body >= 1, "a body follows its header");
    const Index header = line_of(body - 1);
    check(line_text(header).front() == '.', "a header begins with '.'");
    check(headers.empty() || header > headers.back(), "entries in file order");
    headers.push_back(header);
    for (Index l = header; l <= std::max(r.end_line, header); ++l) {
      check(source_lines[static_cast<std::size_t>(l)].in_refinement, "definition lines flagged");
    }
  }
  std::size_t owner = 0;
  for (Index l = 0; l < source_line_count(); ++l) {
    while (owner < headers.size() && headers[owner] <= l) ++owner;
    if (!source_lines[static_cast<std::size_t>(l)].in_refinement) continue;
    check(owner > 0 && l <= refinements[owner - 1].function_end_line,
          "flagged lines belong to a definition");
  }
  for (std::size_t i = 1; i < refinements.size(); ++i) {
    const Refinement& a = refinements[i - 1];
    const Refinement& b = refinements[i];
    check(a.function_start_line <= b.function_start_line, "functions in file order");
    check(a.function_end_line <= b.function_start_line || a.function_start_line == b.function_start_line,
          "function bodies share at most a line");
  }
}

void check_output(const std::string& text) {
  using namespace rfpp;
  const std::string& out = output_file.buffer;
  check(!line_map.empty() && line_map[0] == 0, "entry 0 is source line 0");
  // One entry per output line that holds a character written through emit_char;
  // markers are never alone on a line, so: lines with content.
  std::size_t lines_with_content = out.empty() ? 1 : 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i == 0 || out[i - 1] == '\n') ++lines_with_content;
  }
  check(line_map.size() <= lines_with_content, "no more entries than output lines");
  for (const Index source_line : line_map) {
    check(source_line >= 0 && source_line < source_line_count(), "entries name source lines");
  }
  if (refinements.empty()) {
    bool any_definition_line = false;
    for (const SourceLine& line : source_lines) any_definition_line |= line.in_refinement;
    if (!any_definition_line) {
      check(out == without_carriage_returns_before_newlines(text), "copied byte for byte");
      check(line_map.size() == lines_with_content, "one entry per output line");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  // The one-by-one path first, as the reference for the fast one.
  const rfpp::ModelSnapshot plain = rfpp::snapshot_model(rfpp::scan_text_one_by_one(input));
  // The fast path with each set of block kernels.
  rfpp::use_portable_block_kernels(true);
  check(rfpp::same_scan(rfpp::snapshot_model(rfpp::scan_text(input)), plain),
        "the scan with portable kernels agrees");
  rfpp::use_portable_block_kernels(false);
  const rfpp::StageResult scanned = rfpp::scan_text(input);
  check(rfpp::same_scan(rfpp::snapshot_model(scanned), plain), "both scanner paths agree");
  if (scanned.failed) return 0;

  const std::string text = without_carriage_returns_before_newlines(input);
  check_model(text);
  if (rfpp::check_duplicate_refinements().failed) return 0;
  // Refinements used twice in the next, level upon level, expand to text
  // that doubles with each level: beyond a bound the expansion is cut short.
  rfpp::output_file = rfpp::OutputFile{};
  rfpp::output_file.memory_limit = std::size_t{1} << 20;
  const rfpp::StageResult plain_written = rfpp::expand_source_one_by_one();
  const std::string plain_text = rfpp::output_file.buffer;
  const std::vector<rfpp::Index> plain_map = rfpp::line_map;
  const int plain_error = rfpp::output_file.error;
  rfpp::output_file = rfpp::OutputFile{};
  rfpp::output_file.memory_limit = std::size_t{1} << 20;
  const rfpp::StageResult written = rfpp::expand_source();
  check(written.message == plain_written.message && rfpp::output_file.error == plain_error,
        "both word searches end alike");
  if (written.failed || rfpp::output_file.error != 0) return 0;
  check(rfpp::output_file.buffer == plain_text && rfpp::line_map == plain_map,
        "both word searches write the same");
  check_output(input);
  return 0;
}
