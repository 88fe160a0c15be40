#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "expand/plain_output.h"
#include "source/source_model.h"
#include "util/output_buffer.h"

namespace rfpp {

// Text of the source copied into the generated text: `size` characters from
// source offset `source` on, at generated offset `generated`.
struct SourceSpan {
  std::size_t source;
  std::size_t generated;
  std::size_t size;

  bool operator==(const SourceSpan&) const = default;
};

// A refinement's marker in the generated text, `size` characters at
// `generated`, and the source offset of the use it stands for.
struct UseMarker {
  std::size_t generated;
  std::size_t size;
  std::size_t use;
};

// Where the generated text's characters came from: spans in the order of the
// generated text, none overlapping there. A source character that stands in
// several expansions has a span in each; text the writer adds (markers,
// line directives, padding, line breaks of its own) lies in no span. Offsets
// into the source are those of the scanned text, where a carriage return
// before a newline is dropped.
struct SourceMap {
  std::vector<SourceSpan> spans;
  std::vector<UseMarker> markers;  // in the order of the generated text

  // Records a copy; one that continues the last span in both texts extends it.
  void add(std::size_t source, std::size_t generated, std::size_t size) {
    if (size == 0) return;
    if (!spans.empty()) {
      SourceSpan& last = spans.back();
      if (last.source + last.size == source && last.generated + last.size == generated) {
        last.size += size;
        return;
      }
    }
    spans.push_back({source, generated, size});
  }

  // The source offset the generated character at `generated` was copied from;
  // none for a character the writer added.
  std::optional<std::size_t> to_source(std::size_t generated) const;

  // Every generated offset the source character at `source` was copied to,
  // in the order of the generated text.
  std::vector<std::size_t> to_generated(std::size_t source) const;

  // The use whose marker holds the generated character at `generated`.
  std::optional<std::size_t> use_of_marker(std::size_t generated) const;
};

// The expansion's output as plain text, with the source map of what it wrote
// (see PlainOutput for the members).
class SourceMapOutput {
 public:
  static constexpr bool counts_lines = false;

  SourceMapOutput(const SourceModel& model, OutputBuffer& out, SourceMap& map)
      : text_(model.text), out_(out), map_(map) {}

  void copy(Index, std::size_t begin, std::size_t end, bool) {
    map_.add(begin, written(out_), end - begin);
    put(out_, slice(text_, begin, end));
  }
  void at_use(Index, std::size_t at, bool) { use_ = at; }
  void marker(std::string_view name) {
    map_.markers.push_back({written(out_), name.size() + 8, use_});
    put_marker(out_, name);
  }
  void end_line(Index) { put(out_, "\n"); }
  bool failed() const { return out_.error != 0; }
  void finish() { flush(out_); }

 private:
  std::string_view text_;
  OutputBuffer& out_;
  SourceMap& map_;
  std::size_t use_ = 0;  // where the use whose marker comes next begins
};

}  // namespace rfpp
