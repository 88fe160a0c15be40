#pragma once

#include "expand/line_directives.h"
#include "expand/line_map.h"
#include "expand/plain_output.h"
#include "expand/refinement_index.h"
#include "expand/source_map.h"
#include "util/result.h"

namespace rfpp {

// Writes every line of the index's source outside refinement definitions to
// `out`, in order, with each use of a refinement replaced by its marker and
// its expanded body. Fails on a refinement used inside its own expansion.
// Stops early when the output can take no more (its own failed() says so).
// `Output` is one of PlainOutput, SourceMapOutput, LineMapOutput and
// DirectivesOutput, chosen at compile time so that the plain text pays for
// nothing the others do.
template <typename Output>
Status expand_source(const RefinementIndex& index, Output& out);

extern template Status expand_source(const RefinementIndex&, PlainOutput&);
extern template Status expand_source(const RefinementIndex&, SourceMapOutput&);
extern template Status expand_source(const RefinementIndex&, LineMapOutput&);
extern template Status expand_source(const RefinementIndex&, DirectivesOutput&);

}  // namespace rfpp
