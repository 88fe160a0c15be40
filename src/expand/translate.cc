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
  Result<SourceModel> scanned = scan_text(text, options.bodies);
  if (scanned.failed()) {
    translation.status = std::move(scanned.status);
    return translation;
  }
  const RefinementIndex index(scanned.value);
  translation.status = index.check_duplicates();
  if (translation.status.failed) return translation;
  OutputBuffer out;
  out.memory_limit = options.output_limit;
  SourceMap* const map = options.source_map ? &translation.source_map : nullptr;
  if (options.line_directives) {
    const LineTable lines = list_lines(scanned.value.text);
    translation.status = expand_with_directives(index, lines, out, options.directive_file, map);
  } else {
    translation.status = expand_plain(index, out, map);
  }
  translation.text = std::move(out.memory);
  translation.cut_off = out.error != 0;
  return translation;
}

}  // namespace rfpp
