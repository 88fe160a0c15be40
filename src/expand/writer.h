#pragma once

#include <string>

#include "driver/stage_result.h"
#include "source/source_model.h"

namespace rfpp {

// Writes <source_name>.cc: every source line outside refinement definitions,
// in order, with each use of a refinement replaced by its marker and its
// expanded body, and fills the line map. The file appears complete or not at
// all: an earlier <source_name>.cc stays as it was when the run fails.
StageResult write_expanded_source(const std::string& source_name);

// Writes the expanded source into output_file (see line_map.h) without naming
// a file, and sends all it wrote on. Fails on a refinement used inside its
// own expansion.
StageResult expand_source();

// expand_source looking at the source one character at a time for words that
// may be uses, rather than 64 at a time: the same output and line map, more
// slowly; the reference the fast search is tested against.
StageResult expand_source_one_by_one();

}  // namespace rfpp
