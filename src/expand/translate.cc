/*
 * Takes a source through scanning, the duplicate check and expansion, passing failures along as a
 * Status. check_source builds the model and the index over it; expand_into then picks the output
 * type that expand_source drives, and the text goes to an OutputBuffer. translate joins these
 * steps in memory and returns before expanding when a check has failed.
 */
#include "expand/translate.h"

#include <utility>

#include "expand/expansion.h"

namespace rfpp {

Status expand_plain(const RefinementIndex& index, OutputBuffer& out, SourceMap* map, ExpansionFacts* facts) {
  if (map != nullptr) {
    SourceMapOutput output(index.model(), out, *map);
    return expand_source(index, output, facts);
  }
  PlainOutput output(index.model(), out);
  return expand_source(index, output, facts);
}

Status expand_with_directives(const RefinementIndex& index, const LineTable& lines, OutputBuffer& out,
                              std::string_view file_name, SourceMap* map, ExpansionFacts* facts) {
  DirectivesOutput output(index.model(), lines, out, file_name, map);
  return expand_source(index, output, facts);
}

Status expand_into(const RefinementIndex& index, const LineTable* lines, std::string_view file_name, OutputBuffer& out,
                   SourceMap* map, ExpansionFacts* facts) {
  return lines != nullptr ? expand_with_directives(index, *lines, out, file_name, map, facts)
                          : expand_plain(index, out, map, facts);
}

CheckedSource check_source(TextBuffer text, FunctionBodies bodies) {
  CheckedSource checked;
  Result<SourceModel> scanned = scan_source(std::move(text), bodies);
  if (scanned.failed()) {
    // After a failed scan, model and index stay empty, so callers must test expandable() before
    // dereferencing either.
    checked.status = std::move(scanned.status);
    return checked;
  }
  // The model gets its heap address before the index is built, because the index keeps a pointer
  // to it; moving the CheckedSource later leaves that address unchanged.
  checked.model = std::make_unique<SourceModel>(std::move(scanned.value));
  checked.index.emplace(*checked.model);
  checked.status = checked.index->check_duplicates();
  return checked;
}

LineMap map_expanded_lines(const RefinementIndex& index, const LineTable& lines) {
  OutputBuffer nowhere;
  nowhere.discard = true;
  LineMap map;
  LineMapOutput output(index.model(), lines, nowhere, map);
  // The expansion succeeded once already, so it does again.
  (void)expand_source(index, output);
  return map;
}

Translation translate(std::string_view text, const TranslateOptions& options) {
  Translation translation;
  const CheckedSource checked = check_source(copy_text(text), options.bodies);
  if (!checked.expandable()) {
    translation.status = checked.status;
    return translation;
  }
  OutputBuffer out;
  out.memory_limit = options.output_limit;
  std::optional<LineTable> lines;
  // Without this table expand_into receives null and chooses plain output, where directive_file
  // has no effect.
  if (options.line_directives) lines = list_lines(checked.model->text);
  translation.status = expand_into(*checked.index, lines ? &*lines : nullptr, options.directive_file, out,
                                   options.source_map ? &translation.source_map : nullptr);
  translation.text = std::move(out.memory);
  // Reported apart from status, so a caller that sets output_limit has to look at both.
  translation.cut_off = out.error != 0;
  return translation;
}

}  // namespace rfpp
