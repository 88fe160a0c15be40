// Feeds arbitrary bytes through scanning, the duplicate check and the writer
// (into memory): the scanner must agree with the reference scanner, the
// writer with the plain reference expansion, and both must keep what the
// source model and the line map promise.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "expand/expansion.h"
#include "expand/line_map.h"
#include "expand/refinement_index.h"
#include "expand/translate.h"
#include "reference/one_by_one_scanner.h"
#include "reference/plain_writer.h"
#include "source/line_table.h"
#include "source/scanner.h"
#include "source/source_model.h"
#include "support/model_snapshot.h"
#include "support/pp_tokens.h"
#include "util/output_buffer.h"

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

// Whether a backslash-newline (or a run of them) stands inside a comment's
// opener or closer: a compiler joins the lines first and reads a comment
// there, the scanner, which joins no lines, reads code.
bool splits_a_comment_delimiter(std::string_view text) {
  for (std::size_t at = text.find("\\\n"); at != std::string_view::npos; at = text.find("\\\n", at + 1)) {
    if (at == 0) continue;
    std::size_t after = at;
    while (text.substr(after, 2) == "\\\n") after += 2;
    const char before = text[at - 1];
    const char next = after < text.size() ? text[after] : '\0';
    if ((before == '/' && (next == '*' || next == '/')) || (before == '*' && next == '/')) return true;
  }
  return false;
}

// The source model of a scan that succeeded, and its lines.
void check_model(const rfpp::SourceModel& model, const rfpp::LineTable& lines, const std::string& text) {
  using namespace rfpp;
  const auto source_line_count = [&lines] { return lines.count(); };
  const auto line_text = [&lines](Index line) { return lines.text(line); };
  const std::vector<Refinement>& refinements = model.refinements;
  const std::string_view t = model.text;
  std::size_t newlines = 0;
  for (const char c : text) newlines += c == '\n';
  check(source_line_count() == static_cast<Index>(newlines) + 1, "line count = newlines + 1");
  check(lines.begin(0) == 0, "the first line begins the text");
  for (Index line = 0; line < source_line_count(); ++line) {
    const std::string_view l = line_text(line);
    const bool last = line + 1 == source_line_count();
    check(last ? l.find('\n') == std::string_view::npos
               : (!l.empty() && l.back() == '\n' && l.find('\n') == l.size() - 1),
          "each line but the last ends at its only newline");
  }
  check(model.mask.size() * 64 >= text.size(), "a mask bit for every character");

  // A definition runs from a '.' that begins a line through a newline, after
  // its name and its body, inside its function body, which runs from the
  // beginning of a line to the end of one; definitions follow one another.
  const auto begins_line = [t](std::size_t at) { return at == 0 || t[at - 1] == '\n'; };
  const auto ends_line = [t](std::size_t at) { return at == t.size() || t[at] == '\n'; };
  for (std::size_t i = 0; i < refinements.size(); ++i) {
    const Refinement& r = refinements[i];
    check(r.header_begin < t.size() && t[r.header_begin] == '.' && begins_line(r.header_begin),
          "a header begins with '.' at the beginning of a line");
    check(r.header_begin < r.name_begin && r.name_begin + r.name_size <= t.size(), "the name follows the '.'");
    check(r.body_begin == std::min<std::size_t>(r.name_begin + r.name_size + 1, t.size()),
          "the body begins after the character that ends the name");
    check(r.definition_end < t.size() && t[r.definition_end] == '\n', "a definition ends with a newline");
    check(r.body_end <= r.definition_end && r.name_begin + r.name_size <= r.definition_end,
          "the name and the body lie inside the definition");
    check(i == 0 || refinements[i - 1].definition_end < r.header_begin, "definitions in file order");
    check(begins_line(r.function_begin) && ends_line(r.function_end), "function bodies are whole lines");
    check(r.function_begin <= r.header_begin && r.definition_end <= r.function_end,
          "a definition lies inside its function body");
    check(r.function_begin < r.body_end, "a body ends after its function's brace");
    check(t.substr(r.function_begin, r.header_begin - r.function_begin).find('\n') != std::string_view::npos,
          "a header comes after its function's brace line");
  }
  for (std::size_t i = 1; i < refinements.size(); ++i) {
    const Refinement& a = refinements[i - 1];
    const Refinement& b = refinements[i];
    const bool same_body = a.function_begin == b.function_begin && a.function_end == b.function_end;
    const bool apart = a.function_end < b.function_begin;
    const bool sharing_a_line =
        b.function_begin <= a.function_end &&
        t.substr(b.function_begin, a.function_end - b.function_begin).find('\n') == std::string_view::npos;
    check(same_body || apart || sharing_a_line, "function bodies in file order share at most a line");
  }
}

// Every span of a source map copies its source text into the generated text,
// in the order of the generated text, none overlapping there.
void check_source_map(const rfpp::SourceModel& model, const std::string& out, const rfpp::SourceMap& map) {
  std::size_t generated_end = 0;
  for (const rfpp::SourceSpan& span : map.spans) {
    check(span.size > 0 && span.generated >= generated_end, "spans follow one another");
    check(span.source + span.size <= model.text.size() && span.generated + span.size <= out.size(),
          "spans lie in both texts");
    check(model.text.substr(span.source, span.size) == std::string_view(out).substr(span.generated, span.size),
          "a span's characters are copied from its source");
    generated_end = span.generated + span.size;
  }
}

void check_output(const rfpp::SourceModel& model, const rfpp::LineTable& lines, const std::string& out,
                  const std::vector<rfpp::Index>& line_map, const std::string& text) {
  using namespace rfpp;
  const std::vector<Refinement>& refinements = model.refinements;
  check(!line_map.empty() && line_map[0] == 0, "entry 0 is source line 0");
  // One entry per output line that holds a character written through emit_char;
  // markers are never alone on a line, so: lines with content.
  std::size_t lines_with_content = out.empty() ? 1 : 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i == 0 || out[i - 1] == '\n') ++lines_with_content;
  }
  check(line_map.size() <= lines_with_content, "no more entries than output lines");
  for (const Index source_line : line_map) {
    check(source_line >= 0 && source_line < lines.count(), "entries name source lines");
  }
  if (refinements.empty()) {
    check(out == without_carriage_returns_before_newlines(text), "copied byte for byte");
    check(line_map.size() == lines_with_content, "one entry per output line");
  }
}

void check_translation(const std::string& input, rfpp::FunctionBodies bodies) {
  using namespace rfpp;
  Result<SourceModel> scanned = scan_text(input, bodies);
  check(same_scan(snapshot_model(scanned), snapshot_model(scan_one_by_one(input, bodies))),
        "the scanner agrees with the reference scanner");
  if (scanned.failed()) return;
  const SourceModel& model = scanned.value;
  const RefinementIndex index(model);
  const LineTable lines = list_lines(model.text);
  check_model(model, lines, without_carriage_returns_before_newlines(input));
  if (index.check_duplicates().failed) return;
  // Refinements used twice in the next, level upon level, expand to text
  // that doubles with each level: beyond a bound the expansion is cut short.
  constexpr std::size_t limit = std::size_t{1} << 16;
  // Without a map, or with the source map, the expansion writes the same
  // text as with the line map.
  OutputBuffer bare;
  bare.memory_limit = limit;
  const Status written_bare = expand_plain(index, bare);
  OutputBuffer spanned;
  spanned.memory_limit = limit;
  SourceMap source_map;
  const Status written_spanned = expand_plain(index, spanned, &source_map);
  OutputBuffer out;
  out.memory_limit = limit;
  LineMap map;
  LineMapOutput output(model, lines, out, map);
  const Status written = expand_source(index, output);
  // The reference expands by recursion: long chains are left to the writer alone.
  if (model.refinements.size() <= 1000) {
    const Result<PlainExpansion> plain = expand_plainly(model, limit);
    if (!plain.value.cut_off && out.error == 0) {
      check(written.message == plain.status.message, "the writer fails as the reference does");
      check(written.failed || (out.memory == plain.value.text && map.source_lines == plain.value.line_map),
            "the writer writes what the reference writes");
    }
  }
  if (written.failed || out.error != 0) return;
  check_output(model, lines, out.memory, map.source_lines, input);
  check(!written_bare.failed && bare.memory == out.memory, "the text does not depend on the map");
  check(!written_spanned.failed && spanned.memory == out.memory, "the text does not depend on the source map");
  check_source_map(model, out.memory, source_map);
  // The map made again on its own is the same map.
  check(map_expanded_lines(index, lines).source_lines == map.source_lines, "the map is made again alike");

  // With line directives the compiler reads the same tokens (a line of the
  // input that looks like an added directive is left out on both sides).
  OutputBuffer placed;
  placed.memory_limit = 8 * limit;
  SourceMap placed_map;
  check(!expand_with_directives(index, lines, placed, "fuzz.rf", &placed_map).failed,
        "line directives do not make an expansion fail");
  if (placed.error != 0) return;
  check_source_map(model, placed.memory, placed_map);
  // Programs a compiler rejects are left out: where a literal runs into a
  // line's end the scanner reads on where a compiler stops, and a '#' outside
  // a directive may begin one once uses before it became comments. So are
  // sources where a compiler and the scanner see different comments.
  if (splits_a_comment_delimiter(model.text)) return;
  const std::vector<std::string> tokens = pp_tokens(out.memory, "\"fuzz.rf\"");
  for (const char* ill_formed : {"<unterminated>", "<stray #>"}) {
    if (std::find(tokens.begin(), tokens.end(), ill_formed) != tokens.end()) return;
  }
  check(tokens == pp_tokens(placed.memory, "\"fuzz.rf\""), "line directives keep the tokens");
}

}  // namespace

// Every input is translated with both rules for function bodies.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  check_translation(input, rfpp::FunctionBodies::dialect);
  check_translation(input, rfpp::FunctionBodies::cxx);
  return 0;
}
