#pragma once

#include <cstring>
#include <string_view>
#include <vector>

#include "source/source_model.h"
#include "util/output_buffer.h"

namespace rfpp {

// From which source line each line of the generated file came.
struct LineMap {
  // Entry k: the source line (from 0) of the first character of the generated
  // file's line k (from 0), counting only characters copied from the source.
  // Preset: the first output line comes from source line 0.
  std::vector<Index> source_lines{0};
  char last_emitted_char = 0;
};

// The map of a generated file that numbers its lines with "#line N"
// directives, as a compiler counts them: each directive gives the line after
// it the number N (the directive's own line gets the same entry).
LineMap line_map_of_directives(std::string_view generated);

// Writes `text`, copied from the source, to `out`: its first character stands
// on source line `first_line` and its last on `last_line`; each newline in it
// moves on to the next source line. A character after a newline opens the map
// entry of its output line.
inline void emit_source_text(OutputBuffer& out, LineMap& map, Index first_line, Index last_line,
                             std::string_view text) {
  if (text.empty()) return;
  put(out, text);
  if (map.last_emitted_char == '\n') map.source_lines.push_back(first_line);
  // Every newline but a final one is followed by a character of this text,
  // which opens the entry of the next source line.
  for (Index line = first_line + 1; line <= last_line; ++line) map.source_lines.push_back(line);
  map.last_emitted_char = text.back();
}

// Writes a newline that the source does not have there, to end the output
// line; when it makes an empty line of its own, that stands for `line`.
void emit_line_break(OutputBuffer& out, LineMap& map, Index line);

// Writes the marker that stands before the body of a refinement, " /* name */ ",
// unseen by the map.
inline void emit_marker(OutputBuffer& out, std::string_view name) {
  if (name.size() + 8 > staging_room(out)) {
    put(out, " /* ");
    put(out, name);
    put(out, " */ ");
    return;
  }
  char* const at = out.staged.get() + out.staged_size;
  std::memcpy(at, " /* ", 4);
  copy_chars(at + 4, name.data(), name.size());
  std::memcpy(at + 4 + name.size(), " */ ", 4);
  out.staged_size += name.size() + 8;
}

// The source line (from 1) that the generated file's line `n` (from 1) came
// from; numbers below 1 give the first entry's line, numbers past the last
// entry give the last entry's.
Index map_output_line(const LineMap& map, Index n);

}  // namespace rfpp
