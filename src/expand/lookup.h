#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "driver/block_kernels.h"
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

// One bit per cheap fingerprint of the names in the table, so that most words,
// which name no refinement, are turned down without a search.
inline std::array<std::uint64_t, 64> refinement_fingerprints{};

inline std::size_t name_fingerprint(std::string_view name) {
  const auto first = static_cast<unsigned char>(name.front());
  const auto last = static_cast<unsigned char>(name.back());
  return (name.size() * 61 + first * 7 + last) & 4095;
}

// False when no refinement has the name `word` (not empty); true when one may.
inline bool may_name_refinement(std::string_view word) {
  const std::size_t bit = name_fingerprint(word);
  return (refinement_fingerprints[bit >> 6] >> (bit & 63)) & 1;
}

// One bit per pair of characters that a name in the table begins with (a name
// of one character: its character with any other), so that a word is mostly
// turned down from its first two characters alone, before its end is known.
inline std::array<std::uint64_t, 1024> name_openings{};

// The same pairs for a test of 64 positions at once (see block_kernels.h).
inline PairFilter name_pairs{};

// False when no refinement's name begins with `first` and `second`, the first
// two characters of a word (`second` is any character when the word has one);
// true when one may.
inline bool may_open_name(unsigned char first, unsigned char second) {
  const unsigned pair = first | unsigned{second} << 8;
  return (name_openings[pair >> 6] >> (pair & 63)) & 1;
}

}  // namespace rfpp
