#pragma once

// Runs the translation of a source held in memory: scan, index, duplicate
// check, expansion into memory (with the line map, and once more without it,
// which must write the same text).

#include <cstddef>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "expand/line_map.h"
#include "expand/refinement_index.h"
#include "expand/writer.h"
#include "source/scanner.h"
#include "util/output_buffer.h"
#include "util/result.h"

namespace rfpp {

struct ExpandedText {
  Status status;            // of the first stage that failed
  std::string text;         // what the writer wrote
  LineMap map;
  int output_error = 0;     // the output buffer's error
};

inline ExpandedText expand_text(const std::string& source,
                                std::size_t memory_limit = static_cast<std::size_t>(-1),
                                std::string_view directive_file = {},
                                FunctionBodies bodies = FunctionBodies::dialect) {
  ExpandedText expanded;
  Result<SourceModel> scanned = scan_text(source, bodies);
  if (scanned.failed()) {
    expanded.status = scanned.status;
    return expanded;
  }
  const RefinementIndex index = index_refinements(scanned.value);
  const Status checked = check_duplicate_refinements(scanned.value, index);
  if (checked.failed) {
    expanded.status = checked;
    return expanded;
  }
  // Runs write their file without the map, and without line directives
  // without counting lines: the text must not depend on either.
  if (!directive_file.empty()) list_lines(scanned.value);
  OutputBuffer bare;
  bare.memory_limit = memory_limit;
  const Status bare_status = expand_source(scanned.value, index, bare, nullptr, directive_file);
  list_lines(scanned.value);
  OutputBuffer out;
  out.memory_limit = memory_limit;
  expanded.status = expand_source(scanned.value, index, out, &expanded.map, directive_file);
  expanded.text = out.memory;
  if (bare.memory != out.memory || bare_status.message != expanded.status.message) {
    ADD_FAILURE() << "the text written without the line map differs, for\n" << source;
  }
  expanded.output_error = out.error;
  return expanded;
}

// The generated text for `source`, or the failure message.
inline std::string expand_or_fail(const std::string& source) {
  const ExpandedText expanded = expand_text(source);
  return expanded.status.failed ? expanded.status.message : expanded.text;
}

}  // namespace rfpp
