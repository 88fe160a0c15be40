#pragma once

// Runs the translation of a source held in memory: scan, index, duplicate
// check, expansion into memory (with the line map, and once more without it,
// and with the source map, each of which must write the same text).

#include <cstddef>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "expand/expansion.h"
#include "expand/line_map.h"
#include "expand/refinement_index.h"
#include "expand/translate.h"
#include "source/line_table.h"
#include "source/scanner.h"
#include "util/output_buffer.h"
#include "util/result.h"

namespace rfpp {

struct ExpandedText {
  Status status;     // of the first stage that failed
  std::string text;  // what the writer wrote
  LineMap map;       // without line directives
  SourceMap source_map;
  int output_error = 0;  // the output buffer's error
};

inline ExpandedText expand_text(const std::string& source, std::size_t memory_limit = static_cast<std::size_t>(-1),
                                std::string_view directive_file = {}, FunctionBodies bodies = FunctionBodies::dialect) {
  ExpandedText expanded;
  Result<SourceModel> scanned = scan_text(source, bodies);
  if (scanned.failed()) {
    expanded.status = scanned.status;
    return expanded;
  }
  const RefinementIndex index(scanned.value);
  const Status checked = index.check_duplicates();
  if (checked.failed) {
    expanded.status = checked;
    return expanded;
  }
  const LineTable lines = list_lines(scanned.value.text);
  OutputBuffer bare;
  bare.memory_limit = memory_limit;
  OutputBuffer mapped;
  mapped.memory_limit = memory_limit;
  OutputBuffer out;
  out.memory_limit = memory_limit;
  Status bare_status;
  if (directive_file.empty()) {
    bare_status = expand_plain(index, bare);
    LineMapOutput output(scanned.value, lines, out, expanded.map);
    expanded.status = expand_source(index, output);
    (void)expand_plain(index, mapped, &expanded.source_map);
  } else {
    bare_status = expand_with_directives(index, lines, bare, directive_file);
    expanded.status = expand_with_directives(index, lines, out, directive_file, &expanded.source_map);
    mapped.memory = out.memory;
  }
  expanded.text = out.memory;
  if (bare.memory != out.memory || bare_status.message != expanded.status.message) {
    ADD_FAILURE() << "the text written without a map differs, for\n" << source;
  }
  if (mapped.memory != out.memory) ADD_FAILURE() << "the text written with the source map differs, for\n" << source;
  expanded.output_error = out.error;
  return expanded;
}

// The generated text for `source`, or the failure message.
inline std::string expand_or_fail(const std::string& source) {
  const ExpandedText expanded = expand_text(source);
  return expanded.status.failed ? expanded.status.message : expanded.text;
}

}  // namespace rfpp
