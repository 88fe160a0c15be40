#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "source/source_model.h"
#include "util/result.h"

namespace rfpp {

// What the reference expansion wrote: the text and the line map's entries,
// or `cut_off` when the text outgrew the limit it was given.
struct PlainExpansion {
  std::string text;
  std::vector<Index> line_map{0};
  bool cut_off = false;
};

// Expands `model` the plain way: every character one at a time, each word
// looked up by a scan of the whole refinement table, each use expanded by
// recursion. The reference the writer is tested and fuzzed against.
Result<PlainExpansion> expand_plainly(const SourceModel& model, std::size_t limit);

}  // namespace rfpp
