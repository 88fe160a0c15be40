#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "expand/expansion.h"
#include "expand/line_map.h"
#include "expand/refinement_index.h"
#include "expand/source_map.h"
#include "source/line_table.h"
#include "source/scanner.h"
#include "util/file_reading.h"
#include "util/output_buffer.h"
#include "util/result.h"

namespace rfpp {

// The expansion of the index's source into `out`, as plain text, with the
// source map into `map` when one is given.
Status expand_plain(const RefinementIndex& index, OutputBuffer& out, SourceMap* map = nullptr,
                    ExpansionFacts* facts = nullptr);

// The same with #line directives naming `file_name`; `lines` is the source's
// line table.
Status expand_with_directives(const RefinementIndex& index, const LineTable& lines, OutputBuffer& out,
                              std::string_view file_name, SourceMap* map = nullptr, ExpansionFacts* facts = nullptr);

// The line map of a plain expansion that succeeded, made again without
// keeping its text: a run needs it only when the compiler names the generated
// file.
LineMap map_expanded_lines(const RefinementIndex& index, const LineTable& lines);

// The expansion with line directives naming `file_name` when `lines` (the
// source's line table) are given, else plain.
Status expand_into(const RefinementIndex& index, const LineTable* lines, std::string_view file_name, OutputBuffer& out,
                   SourceMap* map = nullptr, ExpansionFacts* facts = nullptr);

// A source through the stages before its expansion: scanned, indexed, and
// its names checked for one defined twice in a function. The model stays
// where it is made, since the index refers to it.
struct CheckedSource {
  Status status;                         // the scanner's or the duplicate check's failure
  std::unique_ptr<SourceModel> model;    // when the scan succeeded
  std::optional<RefinementIndex> index;  // when the scan succeeded
  bool expandable() const { return !status.failed; }
};

// The stages before expansion: every caller (a run, translate(), the
// language server) goes through this one sequence.
CheckedSource check_source(TextBuffer text, FunctionBodies bodies);

struct TranslateOptions {
  FunctionBodies bodies = FunctionBodies::dialect;
  bool line_directives = false;
  std::string directive_file;  // the name the line directives give the source
  bool source_map = false;     // whether to make the source map
  // The most characters the generated text may hold: a refinement used twice
  // in the next, level upon level, doubles the text with each level.
  std::size_t output_limit = static_cast<std::size_t>(-1);
};

// A source translated in memory.
struct Translation {
  Status status;         // the scanner's, the duplicate check's or the expansion's failure
  std::string text;      // the generated text
  SourceMap source_map;  // when asked for
  bool cut_off = false;  // the text outgrew the limit: it and its map end early
};

// Scans, checks and expands `text`, touching no file.
Translation translate(std::string_view text, const TranslateOptions& options = {});

}  // namespace rfpp
