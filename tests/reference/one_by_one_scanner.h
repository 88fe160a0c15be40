#pragma once

#include <string_view>

#include "source/scanner.h"
#include "source/source_model.h"
#include "util/result.h"

namespace rfpp {

// Scans `text` as scan_text does, one character at a time: the reference the
// production scanner is compared with.
Result<SourceModel> scan_one_by_one(std::string_view text, FunctionBodies bodies = FunctionBodies::dialect);

}  // namespace rfpp
