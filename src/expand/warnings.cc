#include "expand/warnings.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <tuple>

#include "source/messages.h"
#include "util/char_classes.h"
#include "util/text.h"

namespace rfpp {

namespace {

bool is_blank(char c) { return is_line_blank(c) || c == '\n'; }

// Where the code before `at` ends, read back over blanks, newlines, comments
// and literals: the offset after its last character, or 0.
std::size_t code_end_before(const SourceModel& model, std::size_t at) {
  for (;;) {
    while (at > 0 && is_blank(model.text[at - 1])) --at;
    if (at == 0 || !model.is_masked(at - 1)) return at;
    while (at > 0 && model.is_masked(at - 1)) --at;
  }
}

// The word that ends at text[end], or an empty one.
std::string_view word_before(std::string_view text, std::size_t end) {
  std::size_t begin = end;
  while (begin > 0 && is_identifier_char(text[begin - 1])) --begin;
  return text.substr(begin, end - begin);
}

// The keyword of the statement whose controlled statement begins at `use`,
// when nothing but blanks and comments stand between: "else", or "if",
// "while" or "for" before a parenthesized condition; else empty.
std::string_view controlling_keyword(const SourceModel& model, std::size_t use) {
  const std::string_view text = model.text;
  const std::size_t end = code_end_before(model, use);
  if (end == 0) return {};
  if (is_identifier_char(text[end - 1])) {
    const std::string_view word = word_before(text, end);
    return word == "else" ? word : std::string_view{};
  }
  if (text[end - 1] != ')') return {};
  // Back to the matching '(' among the parentheses in code.
  std::size_t depth = 0;
  std::size_t at = end;
  while (at > 0) {
    --at;
    if (model.is_masked(at)) continue;
    if (text[at] == ')') ++depth;
    if (text[at] == '(' && --depth == 0) break;
  }
  if (depth != 0) return {};
  const std::size_t before = code_end_before(model, at);
  const std::string_view word = word_before(text, before);
  return word == "if" || word == "while" || word == "for" ? word : std::string_view{};
}

// Whether the body holds two or more ';' in code outside parentheses and
// braces.
bool holds_several_statements(const SourceModel& model, const Refinement& r) {
  const std::string_view body = slice(model.text, r.body_begin, std::max(r.body_begin, r.body_end));
  const std::size_t first = body.find(';');
  if (first == std::string_view::npos || body.find(';', first + 1) == std::string_view::npos) return false;
  int depth = 0;
  int statements = 0;
  for (std::size_t at = r.body_begin; at < r.body_end; ++at) {
    if (model.is_masked(at)) continue;
    const char c = model.text[at];
    if (c == '(' || c == '{') ++depth;
    if ((c == ')' || c == '}') && depth > 0) --depth;
    if (c == ';' && depth == 0 && ++statements == 2) return true;
  }
  return false;
}

// The member or scope operator right before the word at `at` on its line.
std::string_view member_operator(std::string_view text, std::size_t at) {
  std::size_t q = at;
  while (q > 0 && (text[q - 1] == ' ' || text[q - 1] == '\t')) --q;
  return text[q - 1] == '.' ? "." : text[q - 1] == '>' ? "->" : "::";
}

}  // namespace

std::vector<Warning> find_warnings(const RefinementIndex& index, const ExpansionFacts& facts) {
  const SourceModel& model = index.model();
  const std::string_view text = model.text;
  std::vector<Warning> warnings;
  // The refinements never expanded, found by the zeros among the flags: most
  // refinements are expanded.
  const std::vector<char>& expanded = facts.expanded;
  for (std::size_t r = 0; r < model.refinements.size(); ++r) {
    if (r < expanded.size()) {
      const void* const zero = std::memchr(expanded.data() + r, 0, expanded.size() - r);
      r = zero == nullptr ? expanded.size()
                          : static_cast<std::size_t>(static_cast<const char*>(zero) - expanded.data());
      if (r >= model.refinements.size()) break;
    }
    warnings.push_back(
        {model.refinements[r].header_begin, unused_refinement_warning(model.name_of(model.refinements[r]))});
  }
  // The expansion noted only the uses whose preceding code may be what a
  // warning is about; a position it expanded several times is noted as often.
  const bool dialect = model.bodies == FunctionBodies::dialect;
  for (const ExpansionFacts::Use& use : facts.uses) {
    const Refinement& refinement = model.refinements[use.refinement];
    const std::string_view name = model.name_of(refinement);
    if (dialect && is_member_name(text, use.at)) {
      warnings.push_back({use.at, member_use_warning(name, member_operator(text, use.at))});
    }
    if (!holds_several_statements(model, refinement)) continue;
    const std::string_view keyword = controlling_keyword(model, use.at);
    if (!keyword.empty()) warnings.push_back({use.at, several_statements_warning(name, keyword)});
  }
  for (const Offset dot : model.stray_headers) {
    std::size_t line_end = text.find('\n', dot);
    if (line_end == std::string_view::npos) line_end = text.size();
    const std::string_view line = slice(text, dot, line_end);
    if (line.find_first_of("={") != std::string_view::npos) continue;
    warnings.push_back({dot, stray_header_warning(line.substr(0, line.find_first_of(" \t")))});
  }
  // By place, once each; at one place the member warning comes first.
  const auto key = [](const Warning& w) { return std::tie(w.offset, w.text); };
  std::sort(warnings.begin(), warnings.end(), [&key](const Warning& a, const Warning& b) { return key(a) < key(b); });
  warnings.erase(std::unique(warnings.begin(), warnings.end(),
                             [&key](const Warning& a, const Warning& b) { return key(a) == key(b); }),
                 warnings.end());
  return warnings;
}

}  // namespace rfpp
