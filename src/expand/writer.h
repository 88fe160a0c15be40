#pragma once

#include <string_view>

#include "expand/line_map.h"
#include "expand/refinement_index.h"
#include "source/source_model.h"
#include "util/output_buffer.h"
#include "util/result.h"

namespace rfpp {

// Writes every source line outside refinement definitions to `out`, in
// order, with each use of a refinement replaced by its marker and its
// expanded body; `map`, when given, receives the line map of what it wrote.
// Fails on a refinement used inside its own expansion. Stops early, with the
// error in `out`, when the output cannot take more. With a `directive_file`,
// the output carries #line directives naming it, and every piece of source
// text stands at its own line and column as the compiler counts them (where
// that keeps the compiler's tokens; see line_directives.h); the file then
// numbers its lines itself, and `map` is left without entries. The model's
// lines must be listed (list_lines) when a map or line directives are
// wanted.
Status expand_source(const SourceModel& model, const RefinementIndex& index, OutputBuffer& out,
                     LineMap* map, std::string_view directive_file = {});

// The line map of an expansion that succeeded, made again without keeping its
// text: a run needs it only when the compiler names the generated file. The
// model's lines must be listed.
LineMap map_expanded_lines(const SourceModel& model, const RefinementIndex& index);

// Writes the expansion to <source_name>.cc, with #line directives naming the
// .rf file when `line_directives` is set. The file appears complete or not at
// all: an earlier <source_name>.cc stays as it was when the run fails. With
// line directives, the model's lines must be listed.
Status write_expanded_source(std::string_view source_name, const SourceModel& model,
                             const RefinementIndex& index, bool line_directives = false);

}  // namespace rfpp
