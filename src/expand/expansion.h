#pragma once

#include <vector>

#include "expand/line_directives.h"
#include "expand/line_map.h"
#include "expand/plain_output.h"
#include "expand/refinement_index.h"
#include "expand/source_map.h"
#include "util/result.h"

namespace rfpp {

// What an expansion did: which refinements it expanded, and each use it
// expanded (once per expansion) that rfpp's warnings may be about: those
// whose preceding code may be a member or scope operator, a condition's ')'
// or "else".
struct ExpansionFacts {
  struct Use {
    Offset at;          // where the use stands in the source
    Offset refinement;  // the refinement it uses
  };
  std::vector<char> expanded;  // per refinement: not 0 when it was expanded
  std::vector<Use> uses;
};

// Writes every line of the index's source outside refinement definitions to
// `out`, in order, with each use of a refinement replaced by its marker and
// its expanded body. Fails on a refinement used inside its own expansion.
// Stops early when the output can take no more (its own failed() says so).
// `Output` is one of PlainOutput, SourceMapOutput, LineMapOutput and
// DirectivesOutput, chosen at compile time so that the plain text pays for
// nothing the others do.
// With `facts`, it also records what rfpp's warnings are about.
template <typename Output>
Status expand_source(const RefinementIndex& index, Output& out, ExpansionFacts* facts = nullptr);

extern template Status expand_source(const RefinementIndex&, PlainOutput&, ExpansionFacts*);
extern template Status expand_source(const RefinementIndex&, SourceMapOutput&, ExpansionFacts*);
extern template Status expand_source(const RefinementIndex&, LineMapOutput&, ExpansionFacts*);
extern template Status expand_source(const RefinementIndex&, DirectivesOutput&, ExpansionFacts*);

}  // namespace rfpp
