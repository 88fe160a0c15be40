#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "expand/source_map.h"
#include "source/line_table.h"
#include "source/source_model.h"
#include "util/output_buffer.h"

namespace rfpp {

// The writer's bookkeeping for a generated file with #line directives: where
// the output stands as the compiler will count it, so that text copied from
// the source can be put where the compiler takes it for its own .rf line and
// column. Before a piece of text that does not simply continue the output,
// the writer ends the output line (where that cannot change the tokens the
// compiler reads), names the piece's line in a #line directive when the
// compiler would count another one, and pads the new line to the piece's
// column with blanks and the tabs of the source line. Such a file numbers its
// lines itself: no line map is kept while it is written (see
// line_map_of_directives).
struct LineDirectives {
  std::string file_literal;  // the .rf file's name as a string literal
  // The offsets where a source line begins right after a line that ends a
  // preprocessor group (#else, #elif..., #endif), with that line: the
  // compiler skips #line directives in a group it skips, so positions are
  // named again after each such line once the writer has written any.
  std::vector<std::pair<std::size_t, Index>> group_ends;
  Index presumed = 0;          // the .rf line the compiler takes the output line for
  bool presumed_known = true;  // false: name the line again before the next text
  bool named_lines = false;    // a #line directive has been written after the first
  std::size_t column = 0;      // characters on the current output line
  char last = '\n';            // the last two characters written
  char before_last = 0;
  bool last_masked = false;        // the last character was in a comment or a literal
  bool after_marker = false;       // the last thing written was a refinement's marker
  bool line_has_token = false;     // the output line holds more than blanks and comments
  bool line_is_directive = false;  // the output line is a preprocessor directive
  // Text on the output line joins text the source did not have next to it
  // (the rest of a use's line after a body that ends inside a line comment,
  // say): no more line breaks until the line ends.
  bool line_unsure = false;
  // Inside parentheses opened on a use's line: text goes where the output
  // stands, without breaks, directives or padding, up to that line's end.
  bool keep_inline = false;
  SourceMap* spans = nullptr;  // receives the source map, when one is made
};

// The expansion's output with #line directives naming the .rf file (see
// PlainOutput for the members): every piece of source text stands at its own
// line and column as the compiler counts them, where that keeps the
// compiler's tokens. A use inside parentheses opened on its line, maybe a
// macro's argument, is expanded where the output stands up to the end of
// that line: no break may add blanks to an argument, nor a directive stand in
// one. With `spans`, it also records the source map of what it wrote.
class DirectivesOutput {
 public:
  static constexpr bool counts_lines = true;

  // Starts the generated text with the first #line directive, which names
  // `file_name`.
  DirectivesOutput(const SourceModel& model, const LineTable& lines, OutputBuffer& out, std::string_view file_name,
                   SourceMap* spans = nullptr);

  const LineTable& lines() const { return lines_; }

  void copy(Index first_line, std::size_t begin, std::size_t end, bool in_span);
  void at_use(Index line, std::size_t at, bool in_span);
  void marker(std::string_view name);
  void end_line(Index line);
  bool failed() const { return out_.error != 0; }
  void finish() { flush(out_); }

 private:
  const SourceModel& model_;
  const LineTable& lines_;
  OutputBuffer& out_;
  LineDirectives d_;
  std::size_t use_ = 0;  // where the use whose marker comes next begins
};

}  // namespace rfpp
