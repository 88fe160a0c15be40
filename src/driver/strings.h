#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "driver/stage_result.h"

namespace rfpp {

// `name` itself when it already ends with `extension` (byte for byte), else
// `name` followed by `extension`.
std::string with_extension(std::string_view name, std::string_view extension);

// The characters of `text` from `start` up to, not including, `end`; empty when
// `end` is not greater than `start`.
std::string substring(std::string_view text, std::size_t start, std::size_t end);

// The characters of `text` from `position` to its end.
std::string tail_from(std::string_view text, std::size_t position);

// Replaces every occurrence of `pattern` in `buffer`, first to last, by
// `replacement` while the edited text and its terminator fit in `capacity`
// bytes; an occurrence whose replacement would not fit is deleted instead.
void replace_all(std::string& buffer, std::size_t capacity, std::string_view pattern,
                 std::string_view replacement);

// Appends everything left in `file` to `text`; false on a read error.
bool read_whole_file(std::FILE* file, std::string& text);

// Opens `path` with `mode` into `slot`. A failed open for reading fails the run
// with "1, FILE, file '<path>' not found"; any other failed open leaves `slot`
// null for the caller to handle.
StageResult open_or_die(std::FILE*& slot, const std::string& path, const char* mode);

}  // namespace rfpp
