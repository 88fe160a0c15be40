// Expands one source file into memory with a chosen output, for counting the
// instructions each output costs against the plain one:
//   rfpp_expand plain|source-map|line-map|directives FILE
#include <cstdio>
#include <string>
#include <string_view>

#include "expand/expansion.h"
#include "expand/translate.h"
#include "source/line_table.h"
#include "source/scanner.h"
#include "util/file_reading.h"

int main(int argc, char** argv) {
  using namespace rfpp;
  if (argc != 3) {
    std::fputs("usage: rfpp_expand plain|source-map|line-map|directives FILE\n", stderr);
    return 2;
  }
  const std::string_view output = argv[1];
  FileText file = read_file(argv[2]);
  if (!file.complete) return 1;
  // The text is moved into the scan, so later steps read it from model.value.text.
  const Result<SourceModel> model = scan_source(std::move(file.text));
  if (model.failed()) return 1;
  const RefinementIndex index(model.value);
  if (index.check_duplicates().failed) return 1;
  OutputBuffer out;
  out.discard = true;
  Status status;
  // An unknown word is noticed only at the end of this chain, so a file that cannot be read or
  // scanned exits 1 before a wrong word can exit 2.
  if (output == "plain") {
    status = expand_plain(index, out);
  } else if (output == "source-map") {
    SourceMap map;
    status = expand_plain(index, out, &map);
  } else if (output == "line-map") {
    // This branch writes nothing to out: an empty map stands for failure, and the message can be
    // empty because main looks only at status.failed.
    status = map_expanded_lines(index, list_lines(model.value.text)).source_lines.empty() ? failure("") : success();
  } else if (output == "directives") {
    status = expand_with_directives(index, list_lines(model.value.text), out, argv[2]);
  } else {
    return 2;
  }
  return status.failed ? 1 : 0;
}
