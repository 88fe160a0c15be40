#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "expand/expansion.h"
#include "expand/refinement_index.h"

namespace rfpp {

// One of rfpp's warnings: where in the source it points, and its text.
struct Warning {
  std::size_t offset;
  std::string text;
};

// The warnings about a source and what its expansion did, in the order of
// the places they point at:
// - a definition the expansion never used (a use in an unused body does not
//   count), at its header;
// - with the dialect's function bodies, an expanded use after '.', '->' or
//   '::' on its line (a member or qualified name in C++), at the use;
// - an expanded use that is the only statement after 'else', or after the
//   parenthesis of 'if', 'while' or 'for', without braces, when its body
//   holds several statements, at the use;
// - a line outside every function body that begins with '.' and a name,
//   with no '=' or '{' on it (no designated initializer), at the '.'.
std::vector<Warning> find_warnings(const RefinementIndex& index, const ExpansionFacts& facts);

}  // namespace rfpp
