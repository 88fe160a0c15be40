#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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
  Index presumed = 0;           // the .rf line the compiler takes the output line for
  bool presumed_known = true;   // false: name the line again before the next text
  bool named_lines = false;     // a #line directive has been written after the first
  std::size_t column = 0;       // characters on the current output line
  char last = '\n';             // the last two characters written
  char before_last = 0;
  bool last_masked = false;     // the last character was in a comment or a literal
  bool after_marker = false;    // the last thing written was a refinement's marker
  bool line_has_token = false;     // the output line holds more than blanks and comments
  bool line_is_directive = false;  // the output line is a preprocessor directive
  // Text on the output line joins text the source did not have next to it
  // (the rest of a use's line after a body that ends inside a line comment,
  // say): no more line breaks until the line ends.
  bool line_unsure = false;
  // Set by the writer: text goes where the output stands, without breaks,
  // directives or padding.
  bool keep_inline = false;
};

// Starts a generated file whose directives name `file_name`: writes the
// first #line directive.
LineDirectives start_line_directives(const SourceModel& model, std::string_view file_name,
                                     OutputBuffer& out);

// Writes model.text[begin, end), whose first character stands on source line
// `first_line` and last on `last_line`, placed at its own line and column.
void emit_placed_text(LineDirectives& d, OutputBuffer& out, const SourceModel& model,
                      Index first_line, Index last_line, std::size_t begin, std::size_t end);

// Ends the output line with a newline the source does not have there.
void end_output_line(LineDirectives& d, OutputBuffer& out);

// Notes a marker of `size` characters written at the current position.
void note_marker(LineDirectives& d, std::size_t size);

// The name of the file the directives name for `path`: the file a symbolic
// link leads to, or `path` itself.
std::string directive_file_name(const std::string& path);

}  // namespace rfpp
