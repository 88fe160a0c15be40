#pragma once

#include <cstdint>
#include <string_view>

#include "driver/stage_result.h"

namespace rfpp {

// The failure for malformed source: "error : <line> : <message>".
StageResult fatal_error(std::int64_t line, std::string_view message);

// As fatal_error, after every "$" in `message` has been replaced by `number` in
// decimal (within a 255-byte message text; see replace_all).
StageResult fatal_error_at(std::int64_t line, std::string_view message, std::int64_t number);

}  // namespace rfpp
