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
// a file. Fails on a refinement used inside its own expansion.
StageResult expand_source();

}  // namespace rfpp
