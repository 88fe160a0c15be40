#pragma once

#include <string_view>

namespace rfpp {

// Writes all of `text` to `descriptor`, again after an interruption; false
// when a write fails (or would block, for a descriptor that does not).
bool write_all(int descriptor, std::string_view text);

}  // namespace rfpp
