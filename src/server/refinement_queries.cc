/*
 * Answers questions about the refinements of a scanned text by combining the model's table, which
 * holds where headers, names and functions lie, with the index, which tells what a word stands for
 * at an offset. Binary searches find the function or header around an offset, so the table must be
 * in text order with the refinements of one function side by side. Function names are not in the
 * table; they are found by reading the text backwards from the opening brace. Nothing here changes
 * the analysis.
 */
#include "server/refinement_queries.h"

#include <algorithm>

#include "util/char_classes.h"
#include "util/text.h"

namespace rfpp {

namespace {

const Refinement& refinement_of(const SourceModel& model, Index r) {
  return model.refinements[static_cast<std::size_t>(r)];
}

// The refinements in table order whose function body lies around text[at]:
// [first, last).
std::pair<std::size_t, std::size_t> function_around(const SourceModel& model, std::size_t at) {
  const std::vector<Refinement>& refinements = model.refinements;
  // The first function that does not end before `at`; its function_end still counts as inside.
  // With functions at 10 to 50 and 60 to 90, 50 finds the first, while 55 reaches the second,
  // which begins too late, and gives the empty range {0, 0}.
  const auto first = std::partition_point(refinements.begin(), refinements.end(),
                                          [at](const Refinement& r) { return r.function_end < at; });
  if (first == refinements.end() || first->function_begin > at) return {0, 0};
  auto last = first;
  while (last != refinements.end() && last->function_begin == first->function_begin) ++last;
  return {static_cast<std::size_t>(first - refinements.begin()), static_cast<std::size_t>(last - refinements.begin())};
}

// The unmasked '{' that opens the function body whose lines begin at
// `begin`, or `begin` when none is found before `end`.
std::size_t opening_brace(const SourceModel& model, std::size_t begin, std::size_t end) {
  for (std::size_t at = begin; at < end; ++at) {
    if (model.text[at] == '{' && !model.is_masked(at)) return at;
  }
  return begin;
}

// The name before the parameters of the function whose '{' is at `brace`:
// back over blanks and the words that may stand between ')' and '{' to the
// ')', then to its '(', then the name before it (with "::" and '~').
TextSpan function_name_before(const SourceModel& model, std::size_t brace) {
  const std::string_view text = model.text;
  // Gives the offset just after the nearest character that is no blank, so the character to look
  // at is text[at - 1].
  const auto skip_blanks = [&](std::size_t at) {
    while (at > 0 && (is_line_blank(text[at - 1]) || text[at - 1] == '\n')) --at;
    return at;
  };
  std::size_t at = skip_blanks(brace);
  // Steps over at most four words such as const or noexcept. If no ')' stands before them, the
  // span of the brace itself is the answer.
  for (int words = 0; words < 4 && at > 0 && is_identifier_char(text[at - 1]); ++words) {
    at = skip_blanks(word_begin_before(text, at));
  }
  if (at == 0 || text[at - 1] != ')') return {brace, brace + 1};
  int depth = 0;
  // The first step lands on the ')' just found and makes the depth 1. In "f(int (*g)())" the inner
  // pairs raise and lower it again, so it reaches 0 only at the '(' after f. Masked parentheses do
  // not count.
  for (--at; at > 0; --at) {
    if (model.is_masked(at)) continue;
    if (text[at] == ')') ++depth;
    if (text[at] == '(' && --depth == 0) break;
  }
  // The loop stops at offset 0 without testing it, so the character has to be checked once more.
  if (text[at] != '(') return {brace, brace + 1};
  const std::size_t end = skip_blanks(at);
  std::size_t begin = end;
  // Takes "A::~A" whole. In "operator==(" the character before the '(' fits none of these, so
  // nothing is taken and the brace is used.
  while (begin > 0 && (is_identifier_char(text[begin - 1]) || text[begin - 1] == ':' || text[begin - 1] == '~')) {
    --begin;
  }
  if (begin == end) return {brace, brace + 1};
  return {begin, end};
}

}  // namespace

std::size_t word_begin_before(std::string_view text, std::size_t at) {
  while (at > 0 && is_identifier_char(text[at - 1])) --at;
  return at;
}

TextSpan header_name(const SourceModel& model, Index r) {
  const Refinement& refinement = refinement_of(model, r);
  // An unnamed header gives an empty span, which callers must tell from a name by comparing its
  // ends.
  return {refinement.name_begin, refinement.name_begin + refinement.name_size};
}

NameAt refinement_named_at(const DocumentAnalysis& analysis, std::size_t at) {
  const SourceModel& model = analysis.model();
  const std::string_view text = model.text;
  // Clamped because the offset comes from outside and the text is read at it below.
  at = std::min(at, text.size());
  // A header's name, the cursor on it or right after it.
  const std::vector<Refinement>& refinements = model.refinements;
  // The last header that begins at or before `at` is the only one whose name can hold it.
  const auto after = std::partition_point(refinements.begin(), refinements.end(),
                                          [at](const Refinement& r) { return r.header_begin <= at; });
  if (after != refinements.begin()) {
    const auto r = static_cast<Index>(after - refinements.begin() - 1);
    const TextSpan name = header_name(model, r);
    if (name.begin <= at && at <= name.end && name.end > name.begin) return {r, name, true};
  }
  // A use, the cursor on it or right after it.
  const std::size_t begin = word_begin_before(text, at < text.size() && is_identifier_char(text[at]) ? at + 1 : at);
  // begin == at also holds on the first character of a word, so only the second test shows that
  // there is no word here.
  if (begin == at && (at >= text.size() || !is_identifier_char(text[at]))) return {};
  const Index r = analysis.index().use_at(begin);
  if (r < 0) return {};
  return {r, {begin, identifier_end(text, begin, text.size())}, false};
}

std::vector<TextSpan> uses_of(const DocumentAnalysis& analysis, Index r) {
  const Refinement& refinement = refinement_of(analysis.model(), r);
  std::vector<TextSpan> uses;
  // The words of the function may name its other refinements too, so each use is compared with
  // `r`. The 1 added takes in function_end, and for_each_use() cuts the range at the end of the
  // text.
  for_each_use(analysis, refinement.function_begin, std::size_t{refinement.function_end} + 1,
               [&](TextSpan span, Index used) {
                 if (used == r) uses.push_back(span);
               });
  return uses;
}

std::vector<Index> visible_refinements(const DocumentAnalysis& analysis, std::size_t at) {
  const SourceModel& model = analysis.model();
  const auto [first, last] = function_around(model, at);
  std::vector<Index> visible;
  for (std::size_t r = first; r < last; ++r) {
    const auto index = static_cast<Index>(r);
    // When a name is defined more than once, only the refinement that the index finds for it at
    // `at` is kept.
    if (analysis.index().named_at(model.name_of(model.refinements[r]), at) == index) visible.push_back(index);
  }
  return visible;
}

std::vector<FunctionBody> function_bodies(const DocumentAnalysis& analysis) {
  const SourceModel& model = analysis.model();
  std::vector<FunctionBody> bodies;
  for (std::size_t r = 0; r < model.refinements.size(); ++r) {
    const Refinement& refinement = model.refinements[r];
    // A new function_begin starts a new body. front() is valid here because each body gets its
    // first refinement in the same pass that adds it.
    if (bodies.empty() ||
        model.refinements[static_cast<std::size_t>(bodies.back().refinements.front())].function_begin !=
            refinement.function_begin) {
      const std::size_t brace = opening_brace(model, refinement.function_begin, refinement.header_begin);
      const TextSpan name = function_name_before(model, brace);
      FunctionBody body;
      // The fallback span is one character long, but so is a name like f; only a '{' there means
      // that no name was found.
      body.name = name.end - name.begin > 1 || model.text[name.begin] != '{'
                      ? std::string(slice(model.text, name.begin, name.end))
                      : "function body";
      // A head may spread over several lines, with its name above the line of the '{'. Taking the
      // earlier start keeps the name inside the range.
      body.range = {std::min<std::size_t>(line_begin_before(model.text, name.begin), refinement.function_begin),
                    refinement.function_end};
      body.selection = name;
      bodies.push_back(std::move(body));
    }
    bodies.back().refinements.push_back(static_cast<Index>(r));
  }
  return bodies;
}

std::string rename_refusal(const DocumentAnalysis& analysis, Index r, std::string_view new_name) {
  std::string quoted(1, '\'');
  quoted.append(new_name);
  quoted += '\'';
  // The test for an empty name must stay first, as the next one reads new_name[0].
  if (new_name.empty() || (new_name[0] >= '0' && new_name[0] <= '9') ||
      !std::all_of(new_name.begin(), new_name.end(), is_identifier_char)) {
    return quoted + " is no name";
  }
  const SourceModel& model = analysis.model();
  const Refinement& refinement = refinement_of(model, r);
  // Keeping the old name is allowed, and has to be settled before the searches below, which would
  // find the refinement's own header.
  if (model.name_of(refinement) == new_name) return {};
  const auto [first, last] = function_around(model, refinement.function_begin);
  for (std::size_t k = first; k < last; ++k) {
    if (model.name_of(model.refinements[k]) == new_name) {
      std::string refusal = "a refinement named ";
      refusal += quoted;
      refusal += " is already defined in this function body";
      return refusal;
    }
  }
  // A word that is the new name already would become a use.
  const std::string_view text = model.text;
  const std::size_t end = std::min<std::size_t>(std::size_t{refinement.function_end} + 1, text.size());
  // Only whole unmasked words count: for the new name "sum", neither "sum2" nor "checksum" is a
  // hit. When nothing more is found, npos is not below `end` and the loop stops.
  for (std::size_t at = text.find(new_name, refinement.function_begin); at < end; at = text.find(new_name, at + 1)) {
    const std::size_t word_end = at + new_name.size();
    if ((at > 0 && is_identifier_char(text[at - 1])) ||
        (word_end < text.size() && is_identifier_char(text[word_end])) || model.is_masked(at)) {
      continue;
    }
    return quoted + " is already a word of this function body";
  }
  return {};
}

}  // namespace rfpp
