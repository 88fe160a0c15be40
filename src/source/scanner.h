#pragma once

#include <string_view>

#include "source/source_model.h"
#include "util/file_reading.h"
#include "util/result.h"

namespace rfpp {

// Scans a source's text into a source model, which is complete and read-only
// from then on. Fails on malformed source: a function body that closes
// inside a definition, or end of file inside a comment, a literal or a
// function body. A text of 4 GiB or more is refused with std::length_error,
// as memory that cannot be had.
Result<SourceModel> scan_source(TextBuffer text, FunctionBodies bodies = FunctionBodies::dialect);

// The same for a copy of `text`.
Result<SourceModel> scan_text(std::string_view text, FunctionBodies bodies = FunctionBodies::dialect);

}  // namespace rfpp
