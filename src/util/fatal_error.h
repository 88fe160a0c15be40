#pragma once

#include <cstdint>
#include <string_view>

#include "util/result.h"

namespace rfpp {

// The failure for malformed source: "error : <line> : <message>".
Status fatal_error(std::int64_t line, std::string_view message);

// As fatal_error, after every "$" in `message` has been replaced by `number` in
// decimal (within a 255-byte message text; see replace_all).
Status fatal_error_at(std::int64_t line, std::string_view message, std::int64_t number);

}  // namespace rfpp
