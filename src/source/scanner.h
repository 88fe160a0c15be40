#pragma once

#include <string>
#include <string_view>

#include "source/source_model.h"
#include "util/file_reading.h"
#include "util/result.h"

namespace rfpp {

// Reads <source_name>.rf and scans it into a source model. Fails when the file
// cannot be opened or read, and on malformed source: a function body that
// closes inside a definition, or end of file inside a comment, a literal or a
// function body.
Result<SourceModel> scan_source(std::string_view source_name);

// The same for a source held in memory.
Result<SourceModel> scan_text(TextBuffer text);
Result<SourceModel> scan_text(std::string_view text);

}  // namespace rfpp
