#include "expand/expansion.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "expand/use_search.h"
#include "source/messages.h"
#include "util/char_classes.h"
#include "util/text.h"

namespace rfpp {

namespace {

// Source text still to be copied, from `position` on, which stands on source
// line `line` (kept only while the output counts lines): the rest of the body
// of `refinement`, or, when `refinement` is -1, the rest of the span of source
// lines being copied. A chain of uses keeps a frame per level, as many as it
// has refinements, so frames stay small: where a body ends is looked up when
// it is needed.
struct Frame {
  Index refinement;
  std::size_t position;
  Index line;
};

// Where the body of a refinement lies in the text.
struct TextRange {
  std::size_t begin;
  std::size_t end;
};

TextRange body_of(const SourceModel& model, Index r) {
  const Refinement& refinement = model.refinements[static_cast<std::size_t>(r)];
  return {refinement.body_begin, std::max(refinement.body_begin, refinement.body_end)};
}

// Whether a body, text[body.begin, body.end), ends inside a line comment (the
// text after its end is still in it) or on a line of its own that is a
// preprocessor directive.
bool body_ends_open(const SourceModel& model, TextRange body) {
  if (body.end <= body.begin) return false;
  if (body.end < model.text.size() && model.is_masked(body.end)) return true;
  // Its last line begins after its last newline; without one, where the body
  // begins when the header's line ended with the name, else on the header's
  // line, which begins with '.'.
  const std::size_t newline = last_newline_in(model.text, body.begin, body.end);
  std::size_t at = newline + 1;
  if (newline == body.end) {
    if (model.text[body.begin - 1] != '\n') return false;
    at = body.begin;
  }
  while (at < body.end && is_line_blank(model.text[at])) ++at;
  return at < body.end && model.text[at] == '#' && !model.is_masked(at);
}

// An expansion in progress. The stack of frames replaces recursion, so
// nesting is bounded by memory alone.
template <typename Output>
struct Expansion {
  const RefinementIndex& index;
  const SourceModel& model;
  Output& out;
  RefinementIndex::Lookups lookups;
  UseSearch uses;
  std::vector<Frame> frames;  // those the frame being copied was entered from, innermost last
  // Per refinement: never entered (0), its body being copied (1), or copied
  // (2); what the facts keep of which were expanded, without flags of their
  // own.
  std::vector<char> expanding;
  // The body just written ends inside a line comment or a preprocessor
  // directive: what follows on its line would be taken into it; and it ends
  // with a backslash, which joins the next line to it as well.
  bool line_must_end = false;
  bool line_ends_in_backslash = false;
  // A body just written whose end is looked at only when what follows it
  // may depend on it: mostly a newline comes next, and then it does not
  // (2 % of the instructions on sources of many functions).
  bool body_ended = false;
  TextRange ended_body{0, 0};
  // While the output counts lines: the line where each refinement's body
  // begins.
  std::vector<Index> body_lines{};
  ExpansionFacts* facts = nullptr;
  bool member_names;

  Expansion(const RefinementIndex& i, Output& o)
      : index(i),
        model(i.model()),
        out(o),
        lookups(i.start_lookups()),
        uses(i),
        member_names(i.model().bodies == FunctionBodies::cxx) {}
};

// Whether `next`, the character to be written after the body written last,
// ends the line whatever the body's end: a newline does, unless the body ends
// in a backslash, or one before it must end its line. Then the body's end is
// not looked at.
template <typename Output>
inline bool passes_over_ended_body(Expansion<Output>& e, char next) {
  if (next != '\n' || e.line_must_end || e.model.text[e.ended_body.end - 1] == '\\') return false;
  e.body_ended = false;
  return true;
}

// Notes whether the body written last, if its end is still to be looked at,
// leaves its line open.
template <typename Output>
void look_at_ended_body(Expansion<Output>& e) {
  if (!e.body_ended) return;
  e.body_ended = false;
  if (body_ends_open(e.model, e.ended_body)) {
    e.line_must_end = true;
    e.line_ends_in_backslash = e.model.text[e.ended_body.end - 1] == '\\';
  }
}

// Ends the output line when the body just written left it inside a line
// comment or a directive, unless the text to come, from `line` on, does so
// itself.
template <typename Output>
void end_line_if_needed(Expansion<Output>& e, char next, Index line) {
  if (e.body_ended && !passes_over_ended_body(e, next)) look_at_ended_body(e);
  if (!e.line_must_end) return;
  e.line_must_end = false;
  if (next == '\n' && !e.line_ends_in_backslash) return;
  // After a backslash an empty line takes the join; it stands for the line of
  // the text to come.
  for (int k = e.line_ends_in_backslash ? 2 : 1; k > 0; --k) e.out.end_line(line);
}

// Writes text[begin, end), copied from the source, not empty, whose first
// character stands on `first_line`, after ending the line of the body
// written last where that must be.
template <typename Output>
inline void emit_text(Expansion<Output>& e, Index first_line, std::size_t begin, std::size_t end, bool in_span = true) {
  if (e.body_ended) passes_over_ended_body(e, e.model.text[begin]);
  if (e.line_must_end || e.body_ended) end_line_if_needed(e, e.model.text[begin], first_line);
  e.out.copy(first_line, begin, end, in_span);
}

template <typename Output>
[[gnu::cold, gnu::noinline]] Status recursive_use(const Expansion<Output>& e, Index r, std::size_t use) {
  const SourceModel& model = e.model;
  const Refinement& refinement = model.refinements[static_cast<std::size_t>(r)];
  std::size_t outer = 0;
  while (e.frames[outer].refinement != r) ++outer;
  std::string chain;
  for (std::size_t i = outer; i < e.frames.size(); ++i) {
    chain += model.name_of(model.refinements[static_cast<std::size_t>(e.frames[i].refinement)]);
    chain += " -> ";
  }
  chain += model.name_of(refinement);
  return pointing_at(
      refinement_used_recursively(model.name_of(refinement), line_number(model, refinement.body_begin), chain), model,
      use, "refinement '" + std::string(model.name_of(refinement)) + "' used recursively: " + chain);
}

// Writes the marker of refinement `r`, not being expanded, used in the text
// of frame `top`, and
// makes its body the text to copy next: `top` goes on the stack and becomes
// the body's frame, `body` the body's place in the text. The use stands on
// top.line.
template <typename Output>
inline void expand_refinement(Expansion<Output>& e, Index r, Frame& top, TextRange& body) {
  e.frames.push_back(top);
  const Refinement& refinement = e.model.refinements[static_cast<std::size_t>(r)];
  if (e.line_must_end || e.body_ended) end_line_if_needed(e, ' ', top.line);
  e.out.marker(e.model.name_of(refinement));
  e.expanding[static_cast<std::size_t>(r)] = 1;
  body = body_of(e.model, r);
  top.refinement = r;
  top.position = body.begin;
  if constexpr (Output::counts_lines) top.line = e.body_lines[static_cast<std::size_t>(r)];
}

// Characters that may end what a warning about the use after them is about:
// a member or scope operator, the ')' of a condition, the 'e' of "else".
constexpr std::array<bool, 256> warning_contexts = [] {
  std::array<bool, 256> set{};
  for (const char c : {'.', '>', ':', ')', 'e'}) set[static_cast<unsigned char>(c)] = true;
  return set;
}();

// Notes the use of refinement `r` at text[at] when the last character before
// it that is not a blank may end what a warning is about (or lies in a
// comment or a literal): most uses follow a ';' or a brace, and are looked at
// no further here than that character.
template <typename Output>
[[gnu::always_inline]] inline void note_use(Expansion<Output>& e, std::size_t at, Index r) {
  const std::string_view text = e.model.text;
  const std::size_t q = blanks_begin_before(text, at);
  if (q == 0) return;
  const auto last = static_cast<unsigned char>(text[q - 1]);
  // (A vertical tab, form feed or carriage return ends the quick skip: such a
  // use is looked at closely.)
  if (!warning_contexts[last] && !is_line_blank(static_cast<char>(last)) && !e.model.is_masked(q - 1)) return;
  // An 'e' that ends another word than "else".
  if (last == 'e' &&
      (q < 4 || std::memcmp(text.data() + q - 4, "else", 4) != 0 || (q > 4 && is_identifier_char(text[q - 5])))) {
    return;
  }
  e.facts->uses.push_back({static_cast<Offset>(at), static_cast<Offset>(r)});
}

// Copies text[begin, end), which starts on `line`, expanding every use of a
// refinement, nested ones too. A word is resolved at the place it stands. The
// frame being copied is kept in `top`, with its text's place in `body`; the
// frames it was entered from wait on the stack. False when a refinement is
// used inside its own expansion: then `failed` says so (a status returned
// from every call would be made and dropped each time, 2 % of the
// instructions on sources of many functions).
template <typename Output>
bool copy_span(Expansion<Output>& e, Index line, std::size_t begin, std::size_t end, Status& failed) {
  Frame top{-1, begin, line};
  TextRange body{begin, end};
  e.line_must_end = false;
  e.body_ended = false;
  for (;;) {
    const std::size_t frame_end = body.end;
    // Text from `copied` on is written when a use or the end is met.
    const std::size_t copied = top.position;
    Index use = -1;
    Word word{frame_end, frame_end, RefinementIndex::no_group};
    for (std::size_t from = copied; e.uses.next(from, frame_end, word); from = word.end) {
      // With C++'s function bodies a member or qualified name is no use.
      if (e.member_names && is_member_name(e.model.text, word.begin)) continue;
      use = e.index.visible_refinement(word.group, word.begin, e.lookups);
      if (use >= 0) break;
    }
    if (use < 0) {
      if (frame_end > copied) emit_text(e, top.line, copied, frame_end, top.refinement < 0);
      if (top.refinement >= 0) {
        e.expanding[static_cast<std::size_t>(top.refinement)] = 2;
        // An empty body leaves no line open.
        if (body.end > body.begin) {
          look_at_ended_body(e);
          e.body_ended = true;
          e.ended_body = body;
        }
      }
      if (e.frames.empty()) return true;
      top = e.frames.back();
      e.frames.pop_back();
      body = top.refinement < 0 ? TextRange{begin, end} : body_of(e.model, top.refinement);
      continue;
    }
    if (word.begin > copied) emit_text(e, top.line, copied, word.begin, top.refinement < 0);
    if constexpr (Output::counts_lines) {
      // A word holds no newline: its end stands on its line.
      top.line = e.out.lines().holding(top.line, word.begin);
    }
    e.out.at_use(top.line, word.begin, top.refinement < 0);
    // An output that cannot take more (a full disk) ends the expansion,
    // however much of it is left.
    if (e.out.failed()) {
      e.frames.clear();
      return true;
    }
    top.position = word.end;
    if (e.facts != nullptr) note_use(e, word.begin, use);
    if (e.expanding[static_cast<std::size_t>(use)] == 1) {
      e.frames.push_back(top);
      failed = recursive_use(e, use, word.begin);
      return false;
    }
    expand_refinement(e, use, top, body);
  }
}

}  // namespace

template <typename Output>
Status expand_source(const RefinementIndex& index, Output& out, ExpansionFacts* facts) {
  Expansion<Output> e(index, out);
  if (facts != nullptr) {
    e.facts = facts;
    facts->uses.clear();
  }
  const SourceModel& model = e.model;
  if constexpr (Output::counts_lines) {
    // Bodies begin in the order of the table.
    e.body_lines.reserve(model.refinements.size());
    Index line = 0;
    for (const Refinement& r : model.refinements) {
      line = out.lines().holding(line, r.body_begin);
      e.body_lines.push_back(line);
    }
  }
  // One frame per refinement at most, as none is entered twice, and one more.
  e.frames.reserve(model.refinements.size() + 1);
  e.expanding.assign(model.refinements.size(), 0);
  const std::vector<Refinement>& refinements = model.refinements;
  const std::size_t size = model.text.size();
  Index line = 0;  // the line of the text at hand, while the output counts lines
  Status failed;
  // Writes text[from, to), if it is not empty, looking for uses in it when it
  // lies in function bodies that define refinements: a word elsewhere names
  // none. False when the expansion ends there: it failed (as `failed` says),
  // or the output could not take more, which ends it, frames and all.
  const auto write = [&](std::size_t from, std::size_t to, bool searched) {
    if (from >= to) return true;
    if constexpr (Output::counts_lines) line = out.lines().holding(line, from);
    if (searched) {
      if (!copy_span(e, line, from, to, failed)) return false;
    } else {
      emit_text(e, line, from, to);
    }
    return !out.failed();
  };
  std::size_t written = 0;  // the text before this place is written
  bool going = true;
  for (std::size_t first = 0; going && first < refinements.size();) {
    // The function body that defines refinements[first], and those after it
    // that share a line with it or with one another: from the beginning of the
    // line of the first one's '{' to the end of the line the last one closes
    // on (after its newline, if it has one). Only there may a word name their
    // refinements, [first, last), whose definitions are left out.
    const std::size_t begin = refinements[first].function_begin;
    std::size_t end = std::min<std::size_t>(refinements[first].function_end + std::size_t{1}, size);
    std::size_t last = first + 1;
    for (; last < refinements.size() && refinements[last].function_begin < end; ++last) {
      end = std::max(end, std::min<std::size_t>(refinements[last].function_end + std::size_t{1}, size));
    }
    going = write(written, begin, false);
    if (going) e.uses.look_through(begin, end);
    std::size_t from = begin;
    for (std::size_t r = first; going && r < last; ++r) {
      going = write(from, refinements[r].header_begin, true);
      from = refinements[r].definition_end + 1;
    }
    going = going && write(from, end, true);
    written = end;
    first = last;
  }
  if (going) write(written, size, false);
  out.finish();
  if (facts != nullptr) facts->expanded = std::move(e.expanding);
  return failed;
}

template Status expand_source(const RefinementIndex&, PlainOutput&, ExpansionFacts*);
template Status expand_source(const RefinementIndex&, SourceMapOutput&, ExpansionFacts*);
template Status expand_source(const RefinementIndex&, LineMapOutput&, ExpansionFacts*);
template Status expand_source(const RefinementIndex&, DirectivesOutput&, ExpansionFacts*);

}  // namespace rfpp
