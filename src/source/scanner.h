#pragma once

#include <string>

#include "driver/stage_result.h"

namespace rfpp {

// Reads <source_name>.rf into the source model. Fails when the file cannot be
// opened, and on malformed source: a function body that closes inside a
// definition, or end of file inside a comment, a literal or a function body.
StageResult scan_source(const std::string& source_name);

// The same for a source held in memory: replaces the source model with the
// scan of `text`.
StageResult scan_text(std::string text);

}  // namespace rfpp
