#pragma once

#include <string_view>
#include <vector>

#include "expand/plain_output.h"
#include "source/line_table.h"
#include "source/source_model.h"
#include "util/output_buffer.h"

namespace rfpp {

// From which source line each line of the generated file came.
struct LineMap {
  // Entry k: the source line (from 0) of the first character of the generated
  // file's line k (from 0), counting only characters copied from the source.
  // Preset: the first output line comes from source line 0.
  std::vector<Index> source_lines{0};
};

// The map of a generated file that numbers its lines with "#line N"
// directives, as a compiler counts them: each directive gives the line after
// it the number N (the directive's own line gets the same entry).
LineMap line_map_of_directives(std::string_view generated);

// The source line (from 1) that the generated file's line `n` (from 1) came
// from; numbers below 1 give the first entry's line, numbers past the last
// entry give the last entry's.
Index map_output_line(const LineMap& map, Index n);

// The expansion's output as plain text, with the line map of what it wrote
// (see PlainOutput for the members).
class LineMapOutput {
 public:
  static constexpr bool counts_lines = true;

  // One map entry per output line, as many as source lines at most.
  LineMapOutput(const SourceModel& model, const LineTable& lines, OutputBuffer& out, LineMap& map);

  const LineTable& lines() const { return lines_; }

  // Each newline in the text moves on to the next source line; a character
  // after a newline opens the map entry of its output line.
  void copy(Index first_line, std::size_t begin, std::size_t end, bool) {
    const Index last_line = lines_.holding(first_line, end - 1);
    put(out_, slice(text_, begin, end));
    if (last_emitted_ == '\n') map_.source_lines.push_back(first_line);
    // Every newline but a final one is followed by a character of this text,
    // which opens the entry of the next source line.
    for (Index line = first_line + 1; line <= last_line; ++line) map_.source_lines.push_back(line);
    last_emitted_ = text_[end - 1];
  }
  void at_use(Index, std::size_t, bool) {}
  // The marker is unseen by the map.
  void marker(std::string_view name) { put_marker(out_, name); }
  void end_line(Index line) {
    if (last_emitted_ == '\n') map_.source_lines.push_back(line);
    put(out_, "\n");
    last_emitted_ = '\n';
  }
  bool failed() const { return out_.error != 0; }
  void finish() { flush(out_); }

 private:
  std::string_view text_;
  const LineTable& lines_;
  OutputBuffer& out_;
  LineMap& map_;
  char last_emitted_ = 0;
};

}  // namespace rfpp
