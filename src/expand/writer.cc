#include "expand/writer.h"

#include <algorithm>
#include <cassert>
#include <string>
#include <utility>
#include <vector>

#include "expand/line_directives.h"
#include "util/atomic_file.h"
#include "util/char_classes.h"
#include "util/huge_pages.h"
#include "util/text.h"

namespace rfpp {

namespace {

// Source text still to be copied, from `position` on, which stands on source
// line `line` (kept only while lines are accounted for): the rest of the body
// of `refinement`, or, when `refinement` is -1, the rest of the span of source
// lines being copied. A chain of uses keeps a frame per level, as many as it
// has refinements, so frames stay small: where a body ends is looked up when
// it is needed.
struct Frame {
  Index refinement;
  std::size_t position;
  Index line;
};

// The places where a use may begin in the function bodies being expanded,
// per block of 64 characters from block number `first_block` on, bit i for
// the block's character i. While names begin with at most four characters,
// those are the places of these characters; else the starts of words. Places
// in comments and literals are left out.
struct Candidates {
  std::size_t first_block = 0;
  std::vector<std::uint64_t> places;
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
struct Expansion {
  const SourceModel& model;
  const RefinementIndex& index;
  OutputBuffer& out;
  LineMap* map;                  // set when the line map is wanted
  LookupHints hints;
  std::vector<Frame> frames;     // those the frame being copied was entered from, innermost last
  Candidates candidates;
  std::vector<char> expanding;   // per refinement: its body is being copied
  LineDirectives* directives;    // set when the file gets #line directives
  FewChars first_chars;          // the first characters of names, while at most four
  // The body just written ends inside a line comment or a preprocessor
  // directive: what follows on its line would be taken into it; and it ends
  // with a backslash, which joins the next line to it as well.
  bool line_must_end = false;
  bool line_ends_in_backslash = false;
  // A body just written whose end is looked at only when what follows it
  // may depend on it: mostly a newline comes next, and then it does not.
  bool body_ended = false;
  TextRange ended_body{0, 0};
  // Whether the lines that text stands on are accounted for, by the line map
  // or by line directives: set once, with `map` and `directives`. Only then
  // are lines looked up, and `body_lines` holds the line where each
  // refinement's body begins.
  bool lines_accounted_for = false;
  std::vector<Index> body_lines{};
};

// Whether `next`, the character to be written after the body written last,
// ends the line whatever the body's end: a newline does, unless the body ends
// in a backslash, or one before it must end its line. Then the body's end is
// not looked at.
inline bool passes_over_ended_body(Expansion& e, char next) {
  if (next != '\n' || e.line_must_end || e.model.text[e.ended_body.end - 1] == '\\') return false;
  e.body_ended = false;
  return true;
}

// Notes whether the body written last, if its end is still to be looked at,
// leaves its line open.
void look_at_ended_body(Expansion& e) {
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
void end_line_if_needed(Expansion& e, char next, Index line) {
  if (e.body_ended && !passes_over_ended_body(e, next)) look_at_ended_body(e);
  if (!e.line_must_end) return;
  e.line_must_end = false;
  if (next == '\n' && !e.line_ends_in_backslash) return;
  // After a backslash an empty line takes the join; it stands for the line of
  // the text to come.
  for (int k = e.line_ends_in_backslash ? 2 : 1; k > 0; --k) {
    if (e.directives != nullptr) {
      end_output_line(*e.directives, e.out);
    } else if (e.map != nullptr) {
      emit_line_break(e.out, *e.map, line);
    } else {
      put(e.out, "\n");
    }
  }
}

// With line directives: writes text[begin, end) placed at its line and
// column. A use inside parentheses on its line, maybe a macro's argument,
// is expanded where the output stands up to the end of its line (no break
// may add blanks to an argument, nor a directive stand in one).
void emit_directed_text(Expansion& e, Index first_line, Index last_line, std::size_t begin,
                        std::size_t end, bool in_span) {
  LineDirectives& d = *e.directives;
  if (in_span && d.keep_inline) {
    const std::size_t newline = e.model.text.substr(0, end).find('\n', begin);
    if (newline == std::string_view::npos) {
      emit_placed_text(d, e.out, e.model, first_line, last_line, begin, end);
      return;
    }
    emit_placed_text(d, e.out, e.model, first_line, first_line, begin, newline + 1);
    d.keep_inline = false;
    if (newline + 1 == end) return;
    begin = newline + 1;
    ++first_line;
  }
  emit_placed_text(d, e.out, e.model, first_line, last_line, begin, end);
}

// Whether the word at `at`, on `line`, stands inside parentheses opened
// before it on its line.
bool inside_parentheses(const SourceModel& model, Index line, std::size_t at) {
  Index depth = 0;
  for (std::size_t q = model.line_begin(line); q < at; ++q) {
    const char c = model.text[q];
    if ((c == '(' || c == ')') && !model.is_masked(q)) depth += c == '(' ? 1 : -1;
  }
  return depth > 0;
}

// Writes text[begin, end), copied from the source, not empty, whose first
// character stands on `first_line`: where the line map or line directives
// account for the lines it stands on, or where the body written last must end
// its line first.
void emit_text_with_lines(Expansion& e, Index first_line, std::size_t begin, std::size_t end, bool in_span) {
  if (e.line_must_end || e.body_ended) end_line_if_needed(e, e.model.text[begin], first_line);
  if (!e.lines_accounted_for) {
    put(e.out, slice(e.model.text, begin, end));
    return;
  }
  const Index last_line = e.model.line_holding(first_line, end - 1);
  if (e.directives != nullptr) {
    emit_directed_text(e, first_line, last_line, begin, end, in_span);
  } else {
    emit_source_text(e.out, *e.map, first_line, last_line, slice(e.model.text, begin, end));
  }
}

// The same; text with nothing to account for, the common case, is written
// right here.
inline void emit_text(Expansion& e, Index first_line, std::size_t begin, std::size_t end, bool in_span = true) {
  if (e.body_ended) passes_over_ended_body(e, e.model.text[begin]);
  if (e.line_must_end || e.body_ended || e.lines_accounted_for) {
    emit_text_with_lines(e, first_line, begin, end, in_span);
    return;
  }
  put(e.out, slice(e.model.text, begin, end));
}

Status recursive_use(const Expansion& e, Index r) {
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
  std::string message = "Refinement : '";
  message += model.name_of(refinement);
  message += "' (in line " + std::to_string(line_number(model, refinement.body_begin)) + ") used recursively: ";
  message += chain;
  message += '\n';
  return failure(std::move(message));
}

// Writes the marker of refinement `r`, used in the text of frame `top`, and
// makes its body the text to copy next: `top` goes on the stack and becomes
// the body's frame, `body` the body's place in the text. The use stands on
// top.line.
Status expand_refinement(Expansion& e, Index r, Frame& top, TextRange& body) {
  e.frames.push_back(top);
  if (e.expanding[static_cast<std::size_t>(r)]) return recursive_use(e, r);
  const Refinement& refinement = e.model.refinements[static_cast<std::size_t>(r)];
  if (e.line_must_end || e.body_ended) end_line_if_needed(e, ' ', top.line);
  emit_marker(e.out, e.model.name_of(refinement));
  if (e.directives != nullptr) note_marker(*e.directives, refinement.name_size + 8);
  e.expanding[static_cast<std::size_t>(r)] = 1;
  body = body_of(e.model, r);
  top.refinement = r;
  top.position = body.begin;
  if (e.lines_accounted_for) top.line = e.body_lines[static_cast<std::size_t>(r)];
  return success();
}

// A word of the source: a maximal run of identifier characters, and the
// group of the refinements it names.
struct Word {
  std::size_t begin;
  std::size_t end;
  std::uint32_t group;
};

// Finds the places where a use may begin in text[begin, end), which must
// hold all the text the word search is then asked about. The caller passes
// the lines of function bodies that define refinements, bodies that share a
// line taken together: a use names a refinement visible on its line, whose
// body, with the uses in it, lies in the same function body.
void find_candidates(Expansion& e, std::size_t begin, std::size_t end) {
  const std::string_view text = e.model.text;
  Candidates& c = e.candidates;
  c.first_block = begin / block_size;
  c.places.resize((end + block_size - 1) / block_size - c.first_block);
  const std::uint64_t* const mask = e.model.mask.data();
  std::uint64_t* const places = c.places.data();
  const std::size_t blocks = c.places.size();
  char spare[block_size];
  // Fills the table with the places found in each block by `places_in`,
  // chosen once for all blocks.
  const auto fill = [&](auto places_in) {
    for (std::size_t k = 0; k < blocks; ++k) {
      const std::size_t block = c.first_block + k;
      places[k] = places_in(load_text_block(text, block * block_size, spare)) & ~mask[block];
    }
  };
  if (e.index.first_char_count > 4) {
    // Whether the character before the block is an identifier character.
    std::uint64_t carry = c.first_block > 0 && is_identifier_char(text[c.first_block * block_size - 1]) ? 1 : 0;
    fill([&carry](const Block& bytes) {
      const std::uint64_t identifiers = identifier_mask(bytes);
      const std::uint64_t starts = identifiers & ~((identifiers << 1) | carry);
      carry = identifiers >> 63;
      return starts;
    });
    return;
  }
  const FewChars& chars = e.first_chars;
  with_char_count(chars, [&](auto count) {
    fill([&chars](const Block& bytes) { return few_chars_mask<decltype(count)::value>(bytes, chars); });
  });
}

// The next word of text[from, end) that may be a use, cut off at `end`; false
// when there is none. A word may be a use when it names a refinement and is
// not in a comment or a literal (those begin and end at characters that
// are not identifier characters, so a word is masked as a whole or not at
// all). text[from, end) lies in the text find_candidates looked through last.
bool next_possible_use(Expansion& e, std::size_t from, std::size_t end, Word& word) {
  const std::string_view text = e.model.text;
  if (from >= end) return false;
  const Candidates& c = e.candidates;
  std::size_t block = from / block_size;
  std::uint64_t places = c.places[block - c.first_block] & bits_from(from);
  for (;;) {
    while (places == 0) {
      ++block;
      if (block * block_size >= end) return false;
      places = c.places[block - c.first_block];
    }
    word.begin = block * block_size + lowest_bit(places);
    places &= places - 1;
    if (word.begin >= end) return false;
    // A word begins after a character that is not an identifier character.
    if (word.begin > 0 && is_identifier_char(text[word.begin - 1])) continue;
    word.group = group_of_word(e.model, e.index, text, word.begin, end, word.end);
    if (word.group != no_group) return true;
  }
}

// Copies text[begin, end), which starts on `line`, expanding every use of a
// refinement, nested ones too. A word is resolved at the place it stands. The
// frame being copied is kept in `top`, with its text's place in `body`; the
// frames it was entered from wait on the stack.
Status copy_span(Expansion& e, Index line, std::size_t begin, std::size_t end) {
  const SourceModel& model = e.model;
  Frame top{-1, begin, line};
  TextRange body{begin, end};
  e.line_must_end = false;
  e.body_ended = false;
  for (;;) {
    const std::size_t frame_end = body.end;
    // Text from `copied` on is written when a use or the end is met.
    const std::size_t copied = top.position;
    Index use = -1;
    Word word{frame_end, frame_end, no_group};
    for (std::size_t from = copied; next_possible_use(e, from, frame_end, word); from = word.end) {
      use = visible_refinement(model, e.index, e.hints, word.group, word.begin);
      if (use >= 0) break;
    }
    if (use < 0) {
      if (frame_end > copied) emit_text(e, top.line, copied, frame_end, top.refinement < 0);
      if (top.refinement >= 0) {
        e.expanding[static_cast<std::size_t>(top.refinement)] = 0;
        // An empty body leaves no line open.
        if (body.end > body.begin) {
          look_at_ended_body(e);
          e.body_ended = true;
          e.ended_body = body;
        }
      }
      if (e.frames.empty()) return success();
      top = e.frames.back();
      e.frames.pop_back();
      body = top.refinement < 0 ? TextRange{begin, end} : body_of(model, top.refinement);
      continue;
    }
    if (word.begin > copied) emit_text(e, top.line, copied, word.begin, top.refinement < 0);
    if (e.lines_accounted_for) {
      // A word holds no newline: its end stands on its line.
      top.line = model.line_holding(top.line, word.begin);
      if (e.directives != nullptr && top.refinement < 0 && inside_parentheses(model, top.line, word.begin)) {
        e.directives->keep_inline = true;
      }
    }
    // An output that cannot take more (a full disk) ends the expansion,
    // however much of it is left.
    if (e.out.error != 0) {
      e.frames.clear();
      return success();
    }
    top.position = word.end;
    Status expanded = expand_refinement(e, use, top, body);
    if (expanded.failed) return expanded;
  }
}

}  // namespace

Status expand_source(const SourceModel& model, const RefinementIndex& index, OutputBuffer& out,
                     LineMap* map, std::string_view directive_file) {
  Expansion e{model, index, out, map, start_lookups(index), {}, {}, {}, nullptr,
              few_chars(index.first_chars, index.first_char_count)};
  // One map entry per output line, as many as source lines at most; a file
  // with line directives numbers its lines itself.
  LineDirectives directives;
  if (map != nullptr) *map = LineMap{};
  if (!directive_file.empty()) {
    directives = start_line_directives(model, directive_file, out);
    e.directives = &directives;
    if (map != nullptr) map->source_lines.clear();
    e.map = nullptr;
  } else if (map != nullptr) {
    reserve_in_huge_pages(map->source_lines, model.lines.size());
  }
  e.lines_accounted_for = e.map != nullptr || e.directives != nullptr;
  assert(!e.lines_accounted_for || !model.lines.empty());  // listed by the caller
  if (e.lines_accounted_for) {
    // Bodies begin in the order of the table.
    e.body_lines.reserve(model.refinements.size());
    Index line = 0;
    for (const Refinement& r : model.refinements) {
      line = model.line_holding(line, r.body_begin);
      e.body_lines.push_back(line);
    }
  }
  // One frame per refinement at most, as none is entered twice, and one more.
  e.frames.reserve(model.refinements.size() + 1);
  e.expanding.assign(model.refinements.size(), 0);
  const std::vector<Refinement>& refinements = model.refinements;
  const std::size_t size = model.text.size();
  Index line = 0;  // the line of the text at hand, while lines are accounted for
  Status failed;
  // Writes text[from, to), if it is not empty, looking for uses in it when it
  // lies in function bodies that define refinements: a word elsewhere names
  // none. False when the expansion ends there: it failed (as `failed` says),
  // or the output could not take more, which ends it, frames and all.
  const auto write = [&](std::size_t from, std::size_t to, bool searched) {
    if (from >= to) return true;
    if (e.lines_accounted_for) line = model.line_holding(line, from);
    if (searched) {
      Status copied = copy_span(e, line, from, to);
      if (copied.failed) {
        failed = std::move(copied);
        return false;
      }
    } else {
      emit_text(e, line, from, to);
    }
    return out.error == 0;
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
    std::size_t end = std::min(refinements[first].function_end + 1, size);
    std::size_t last = first + 1;
    for (; last < refinements.size() && refinements[last].function_begin < end; ++last) {
      end = std::max(end, std::min(refinements[last].function_end + 1, size));
    }
    going = write(written, begin, false);
    if (going) find_candidates(e, begin, end);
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
  flush(out);
  return failed;
}

LineMap map_expanded_lines(const SourceModel& model, const RefinementIndex& index) {
  OutputBuffer nowhere;
  nowhere.discard = true;
  LineMap map;
  // The expansion succeeded once already, so it does again.
  (void)expand_source(model, index, nowhere, &map);
  return map;
}

Status write_expanded_source(std::string_view source_name, const SourceModel& model,
                             const RefinementIndex& index, bool line_directives) {
  AtomicFile file;
  const std::string target = with_extension(source_name, ".cc");
  const Status cannot_write = failure("1, FILE, file '" + target + "' cannot be written\n");
  if (!open_atomic_file(file, target)) return cannot_write;

  OutputBuffer out;
  out.descriptor = file.descriptor;
  const std::string directive_file =
      line_directives ? directive_file_name(with_extension(source_name, ".rf")) : std::string();
  Status expanded = expand_source(model, index, out, nullptr, directive_file);
  if (expanded.failed) {
    discard_atomic_file(file);
    return expanded;
  }
  if (out.error != 0) {
    discard_atomic_file(file);
    return cannot_write;
  }
  if (!commit_atomic_file(file)) return cannot_write;
  return success();
}

}  // namespace rfpp
