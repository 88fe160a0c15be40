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
// (see PlainOutput for the members; the expansion calls them on this type).
class SourceMapOutput : public PlainOutput {
 public:
  SourceMapOutput(const SourceModel& model, OutputBuffer& out, SourceMap& map) : PlainOutput(model, out), map_(map) {}

  void copy(Index line, std::size_t begin, std::size_t end, bool in_span) {
    map_.add(begin, written(out_), end - begin);
    PlainOutput::copy(line, begin, end, in_span);
  }
  void at_use(Index, std::size_t at, bool) { use_ = at; }
  void marker(std::string_view name) {
    map_.markers.push_back({written(out_), name.size() + 8, use_});
    PlainOutput::marker(name);
  }

 private:
  SourceMap& map_;
  std::size_t use_ = 0;  // where the use whose marker comes next begins
};

}  // namespace rfpp
