#pragma once

#include <string_view>

#include "driver/stage_result.h"
#include "source/source_model.h"

namespace rfpp {

// Builds the name index over `refinements`; the scanner calls it when a scan
// completes, and it must run again whenever the table is filled by other means.
void index_refinements();

// The index in `refinements` of the first entry, in table order, named exactly
// `name` whose enclosing function body spans `line`; -1 when there is none.
Index find_refinement(Index line, std::string_view name);

// Fails with "Refinement : '<name>' (in lines <later>, <first>) multiply
// declared" when a function body defines one name twice: the last such
// definition in the file, paired with the first of that name in its function.
StageResult check_duplicate_refinements();

}  // namespace rfpp
