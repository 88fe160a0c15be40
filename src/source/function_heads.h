#pragma once

#include <cstddef>

#include "source/source_model.h"

namespace rfpp {

// Whether the code before the '{' at `brace` ends with the head of a C++
// function body: its last ')' in code, then any number of the words const,
// volatile, noexcept, override, final, mutable, constexpr, consteval, try
// (a function-try-block) and of
// '&' or '&&', then at most one trailing return type ("->" and letters,
// digits, '_', ':', '<', '>', ',', '*', '&'). Blanks (space, tab, newline,
// vertical tab, form feed) and comments may stand anywhere in between; a
// literal may not. The mask must be complete for the text before `brace`.
bool ends_function_head(const SourceModel& model, std::size_t brace);

}  // namespace rfpp
