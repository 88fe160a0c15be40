#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "server/document_analysis.h"

namespace rfpp {

// What an editor asks about the refinements of a scanned text. Offsets are
// into the scanned text; every function takes an analysis whose scan
// succeeded.

struct TextSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// The refinement a name at or right before text[at] stands for, as a use or
// as its definition's header, and the span of that name.
struct NameAt {
  Index refinement = -1;
  TextSpan span;
  bool header = false;
};
NameAt refinement_named_at(const DocumentAnalysis& analysis, std::size_t at);

// The name in the header of refinement `r`.
TextSpan header_name(const SourceModel& model, Index r);

// Every use of refinement `r`, in text order: the words of its function
// body that name it there.
std::vector<TextSpan> uses_of(const DocumentAnalysis& analysis, Index r);

// Calls `found(span, r)` for each use of a refinement in text[begin, end),
// in text order.
template <typename Found>
void for_each_use(const DocumentAnalysis& analysis, std::size_t begin, std::size_t end, Found found);

// The refinements visible at text[at]: those of the function body that holds
// it, in table order, one per name.
std::vector<Index> visible_refinements(const DocumentAnalysis& analysis, std::size_t at);

// A function body that defines refinements, for an outline: the name before
// its parameters where one is found, where it lies, and its refinements.
struct FunctionBody {
  std::string name;
  TextSpan range;      // from its head's line through the line it closes on
  TextSpan selection;  // its name, or its '{'
  std::vector<Index> refinements;
};
std::vector<FunctionBody> function_bodies(const DocumentAnalysis& analysis);

// Why `new_name` cannot replace the name of refinement `r`, or nothing when
// it can: it must be a name (identifier characters, not beginning with a
// digit), and no word of the function body may be it already.
std::string rename_refusal(const DocumentAnalysis& analysis, Index r, std::string_view new_name);

// Implementation.

std::size_t word_begin_before(std::string_view text, std::size_t at);

template <typename Found>
void for_each_use(const DocumentAnalysis& analysis, std::size_t begin, std::size_t end, Found found) {
  const std::string_view text = analysis.scanned_text();
  end = std::min(end, text.size());
  for (std::size_t at = begin; at < end; ++at) {
    if (!is_identifier_char(text[at])) continue;
    const std::size_t word_end = identifier_end(text, at, text.size());
    if (at == 0 || !is_identifier_char(text[at - 1])) {
      const Index r = analysis.index().use_at(at);
      if (r >= 0) found(TextSpan{at, word_end}, r);
    }
    at = word_end;
  }
}

}  // namespace rfpp
