#pragma once

#include <cstring>
#include <string_view>

#include "source/source_model.h"
#include "util/output_buffer.h"

namespace rfpp {

// Writes the marker that stands before the body of a refinement, " /* name */ ",
// straight into the staging memory when it fits, as one copy (1 % of the
// instructions on sources of many functions, against three puts).
[[gnu::always_inline]] inline void put_marker(OutputBuffer& out, std::string_view name) {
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

// The expansion's output as plain text. Each output type of the expansion
// offers the same members:
// - counts_lines: whether it needs the source line of each piece of text (then
//   lines() gives the line table);
// - copy(first_line, begin, end, in_span): text[begin, end) of the source,
//   whose first character stands on first_line; in_span when it is text of
//   the function body itself rather than of a refinement's body;
// - at_use(line, at, in_span): a use begins at text[at], on `line` (known
//   only to outputs that count lines);
// - marker(name): the marker before a refinement's body;
// - end_line(line): a newline the source does not have there, ending an
//   output line that the body written last left open; when it makes an empty
//   line of its own, that stands for `line`;
// - failed(), finish(): whether the output can take no more; flushes.
class PlainOutput {
 public:
  static constexpr bool counts_lines = false;

  PlainOutput(const SourceModel& model, OutputBuffer& out) : text_(model.text), out_(out) {}

  void copy(Index, std::size_t begin, std::size_t end, bool) { put(out_, slice(text_, begin, end)); }
  void at_use(Index, std::size_t, bool) {}
  void marker(std::string_view name) { put_marker(out_, name); }
  void end_line(Index) { put(out_, "\n"); }
  bool failed() const { return out_.error != 0; }
  void finish() { flush(out_); }

 protected:
  std::string_view text_;
  OutputBuffer& out_;
};

}  // namespace rfpp
