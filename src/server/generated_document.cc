#include "server/generated_document.h"

#include <algorithm>
#include <vector>

#include "expand/translate.h"

namespace rfpp {

std::unique_ptr<GeneratedDocument> GeneratedDocument::translate(std::string_view editor_text, FunctionBodies bodies,
                                                                const std::string& directive_file, std::size_t limit) {
  return of(DocumentAnalysis(editor_text, bodies), directive_file, limit);
}

std::unique_ptr<GeneratedDocument> GeneratedDocument::of(const DocumentAnalysis& analysis,
                                                         const std::string& directive_file, std::size_t limit) {
  if (!analysis.translates()) return nullptr;
  OutputBuffer out;
  out.memory_limit = limit;
  // Room for a translation somewhat longer than its source, made at once:
  // grown by doubling, a large text would take three times its room for a
  // moment.
  out.memory.reserve(std::min(limit, analysis.scanned_text().size() + analysis.scanned_text().size() / 4));
  SourceMap map;
  const LineTable lines = list_lines(analysis.model().text);
  const Status expanded = expand_into(analysis.index(), &lines, directive_file, out, &map);
  if (expanded.failed || out.error != 0) return nullptr;
  // Held as long as the document is open: room it did not use is given back
  // when it is much.
  if (out.memory.capacity() - out.memory.size() > out.memory.size() / 8) out.memory.shrink_to_fit();
  return std::make_unique<GeneratedDocument>(std::move(out.memory), std::move(map));
}

GeneratedDocument::GeneratedDocument(std::string text, SourceMap map)
    : text_(std::move(text)), map_(std::move(map)), lines_(text_) {}

std::optional<std::size_t> GeneratedDocument::generated_offset(std::size_t scanned) const {
  // Copies come in the order of the generated text: the first is the first
  // expansion. A place in no span but right after one follows the copy of
  // the character before it.
  if (const std::vector<std::size_t> copies = map_.to_generated(scanned); !copies.empty()) return copies.front();
  if (scanned == 0) return std::nullopt;
  const std::vector<std::size_t> before = map_.to_generated(scanned - 1);
  if (before.empty()) return std::nullopt;
  return before.front() + 1;
}

std::optional<std::size_t> GeneratedDocument::scanned_offset(std::size_t generated) const {
  if (const std::optional<std::size_t> source = map_.to_source(generated)) return source;
  return map_.use_of_marker(generated);
}

std::optional<std::pair<std::size_t, std::size_t>> GeneratedDocument::scanned_span(std::size_t begin,
                                                                                   std::size_t end) const {
  const std::optional<std::size_t> first = scanned_offset(begin);
  if (!first) return std::nullopt;
  if (end <= begin) return std::pair{*first, *first};
  // The end is the place after the span's last character: map that
  // character.
  const std::optional<std::size_t> last = map_.to_source(end - 1);
  if (last && *last >= *first) return std::pair{*first, *last + 1};
  // Within one span the lengths agree.
  if (map_.to_source(begin) && map_.to_source(begin) == first) {
    std::size_t length = 0;
    while (begin + length < end && map_.to_source(begin + length) == *first + length) ++length;
    return std::pair{*first, *first + std::max<std::size_t>(length, 1)};
  }
  // A marker: the use.
  return std::pair{*first, *first};
}

}  // namespace rfpp
