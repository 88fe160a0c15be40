#include "expand/writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <string_view>
#include <vector>

#include "driver/block_kernels.h"
#include "driver/memory.h"
#include "driver/strings.h"
#include "driver/text_search.h"
#include "expand/line_map.h"
#include "expand/lookup.h"

namespace rfpp {

namespace {

// Source text still to be copied, from `position` on, which stands on source
// line `line`: the rest of the body of `refinement`, or, when `refinement` is
// -1, the rest of the span of source lines being copied.
struct Frame {
  Index refinement;
  std::size_t position;
  Index line;
};

// Where the body of refinement `r` lies in source_text: from (start_line,
// start_column) up to (end_line, end_column), empty when the end does not lie
// after the start.
struct TextRange {
  std::size_t begin;
  std::size_t end;
};

TextRange body_of(Index r) {
  const Refinement& refinement = refinements[static_cast<std::size_t>(r)];
  if (refinement.end_line < refinement.start_line) return {0, 0};
  const std::size_t begin =
      line_begin(refinement.start_line) + static_cast<std::size_t>(refinement.start_column);
  const std::size_t end =
      line_begin(refinement.end_line) + static_cast<std::size_t>(refinement.end_column);
  return {begin, std::max(begin, end)};
}

// Expansions in progress, innermost last; the stack replaces recursion, so
// nesting is bounded by memory alone.
std::vector<Frame> frames;
std::vector<bool> expanding;  // per refinement: its body is on the stack

StageResult recursive_use(Index r) {
  const Refinement& refinement = refinements[static_cast<std::size_t>(r)];
  std::size_t outer = 0;
  while (frames[outer].refinement != r) ++outer;
  std::string chain;
  for (std::size_t i = outer; i < frames.size(); ++i) {
    chain += refinements[static_cast<std::size_t>(frames[i].refinement)].name;
    chain += " -> ";
  }
  chain += refinement.name;
  std::string message = "Refinement : '";
  message += refinement.name;
  message += "' (in line " + std::to_string(refinement.start_line) + ") used recursively: ";
  message += chain;
  message += '\n';
  return stage_failure(std::move(message));
}

// Writes the marker of refinement `r` and schedules its body to be copied next.
StageResult expand_refinement(Index r) {
  if (expanding[static_cast<std::size_t>(r)]) return recursive_use(r);
  const Refinement& refinement = refinements[static_cast<std::size_t>(r)];
  emit_marker(refinement.name);
  expanding[static_cast<std::size_t>(r)] = true;
  frames.push_back({r, body_of(r).begin, refinement.start_line});
  return stage_ok();
}

// A word of the source: a maximal run of identifier characters.
struct Word {
  std::size_t begin;
  std::size_t end;  // begin == end: none
};

// Whether the word may be a use: it may name a refinement, and it is not in a
// comment or a literal. (Those begin and end at characters that are not
// identifier characters, so a word is masked as a whole or not at all.)
bool may_be_use(const char* text, Word word) {
  return may_name_refinement(std::string_view(text + word.begin, word.end - word.begin)) &&
         !is_masked(word.begin);
}

// The first word in text[from, end) that may be a use, cut off at `end`;
// `from` lies at the start of a word or between words.
Word next_possible_use_one_by_one(const char* text, std::size_t from, std::size_t end) {
  std::size_t at = from;
  while (at < end) {
    if (!is_identifier_char(text[at])) {
      ++at;
      continue;
    }
    Word word{at, at};
    while (word.end < end && is_identifier_char(text[word.end])) ++word.end;
    if (may_be_use(text, word)) return word;
    at = word.end;
  }
  return {end, end};
}

// The same, finding the words of 64 characters at a time from the masks of
// their identifier characters.
Word next_possible_use(const char* text, std::size_t from, std::size_t end) {
  const std::size_t text_size = source_text.size();
  const BlockKernels& simd = kernels();
  std::uint64_t carry = 0;  // the character before the block is an identifier character
  for (std::size_t block = from; block < end; block += 64) {
    std::uint64_t mask = 0;
    std::uint64_t pairs = 0;
    if (block + 65 <= text_size) {
      mask = simd.identifier_chars(text + block);
      pairs = simd.filtered_pairs(text + block, name_pairs);
    } else {
      // The end of the text: read from a copy padded with NULs.
      char padded[128] = {};
      std::memcpy(padded, text + block, text_size - block);
      mask = simd.identifier_chars(padded);
      pairs = simd.filtered_pairs(padded, name_pairs);
    }
    // Characters from `end` on are not looked at: a word there is cut off.
    if (end - block < 64) mask &= (std::uint64_t{1} << (end - block)) - 1;
    // Words that begin in the block, less those the pair filter turns down.
    std::uint64_t starts = mask & ~((mask << 1) | carry) & pairs;
    carry = mask >> 63;
    while (starts != 0) {
      const auto bit = static_cast<unsigned>(__builtin_ctzll(starts));
      starts &= starts - 1;
      // Most words are turned down from their first two characters.
      const std::size_t begin = block + bit;
      const auto second = begin + 1 < text_size ? static_cast<unsigned char>(text[begin + 1]) : 0;
      if (!may_open_name(static_cast<unsigned char>(text[begin]), second)) continue;
      const std::uint64_t after = ~mask >> bit;
      Word word{block + bit, 0};
      if (after != 0) {
        word.end = word.begin + static_cast<std::size_t>(__builtin_ctzll(after));
      } else {
        word.end = block + 64;
        while (word.end < end && is_identifier_char(text[word.end])) ++word.end;
      }
      if (may_be_use(text, word)) return word;
    }
  }
  return {end, end};
}

bool search_one_by_one = false;

// Copies source_text[begin, end), which starts on `line`, expanding every use
// of a refinement, nested ones too. A word is resolved at the line it stands on.
StageResult copy_span(Index line, std::size_t begin, std::size_t end) {
  const char* const text = source_text.data();
  frames.push_back({-1, begin, line});
  while (!frames.empty()) {
    Frame& frame = frames.back();
    const std::size_t frame_end = frame.refinement < 0 ? end : body_of(frame.refinement).end;
    // Text from `copied` on is written when a use or the end is met.
    const std::size_t copied = frame.position;
    const Index copied_line = frame.line;
    std::size_t at = copied;
    Index at_line = copied_line;  // the line of the last word looked up
    Index use = -1;
    Word word{frame_end, frame_end};
    while (at < frame_end) {
      word = search_one_by_one ? next_possible_use_one_by_one(text, at, frame_end)
                               : next_possible_use(text, at, frame_end);
      if (word.begin == word.end) break;
      at = word.end;
      at_line = line_holding(at_line, word.begin);
      use = find_refinement(at_line, std::string_view(text + word.begin, word.end - word.begin));
      if (use >= 0) break;
    }
    if (use < 0) {
      if (frame_end > copied) {
        emit_source_text(copied_line, line_holding(at_line, frame_end - 1),
                         std::string_view(text + copied, frame_end - copied));
      }
      if (frame.refinement >= 0) expanding[static_cast<std::size_t>(frame.refinement)] = false;
      frames.pop_back();
      continue;
    }
    if (word.begin > copied) {
      // A newline right before the word ends the line before the word's.
      const Index last_line = text[word.begin - 1] == '\n' ? at_line - 1 : at_line;
      emit_source_text(copied_line, last_line,
                       std::string_view(text + copied, word.begin - copied));
    }
    // A file that cannot take more (a full disk) ends the expansion, however
    // much of it is left.
    if (output_file.error != 0) return stage_ok();
    // A word holds no newline: its end stands on its line.
    frame.position = word.end;
    frame.line = at_line;
    StageResult expanded = expand_refinement(use);  // may move the frames
    if (expanded.failed) return expanded;
  }
  return stage_ok();
}

StageResult expand_all_lines() {
  reset_line_map();
  reserve_large(line_map, source_lines.size());
  // At least the lines outside definitions are written.
  std::size_t lines_outside = 0;
  for (const SourceLine& source_line : source_lines) lines_outside += !source_line.in_refinement;
  prefault_in_background(line_map.data(), lines_outside * sizeof(Index));
  // One frame per refinement at most, as none is entered twice, and one more.
  frames.clear();
  reserve_large(frames, refinements.size() + 1);
  expanding.assign(refinements.size(), false);
  // Each run of consecutive lines outside definitions is copied as one span.
  for (Index line = 0; line < source_line_count();) {
    if (source_lines[static_cast<std::size_t>(line)].in_refinement) {
      ++line;
      continue;
    }
    Index last = line;
    while (last + 1 < source_line_count() &&
           !source_lines[static_cast<std::size_t>(last + 1)].in_refinement) {
      ++last;
    }
    StageResult copied = copy_span(line, line_begin(line), line_end(last));
    if (copied.failed) return copied;
    line = last + 1;
  }
  return stage_ok();
}

}  // namespace

StageResult expand_source() {
  search_one_by_one = false;
  StageResult result = expand_all_lines();
  flush_output();
  return result;
}

StageResult expand_source_one_by_one() {
  search_one_by_one = true;
  StageResult result = expand_all_lines();
  flush_output();
  return result;
}

namespace {

// A file that nobody sees until it is complete: an unnamed file in the
// target's directory, linked in under a temporary name and renamed over the
// target at the end. Where the file system has no unnamed files, a named
// temporary is created at once and removed on failure.
struct PendingFile {
  std::string target;
  std::string temporary_name;  // set while a named temporary exists
  int descriptor = -1;
};

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Gives the pending file a name of its own beside the target: `create` makes
// a file under a candidate name and fails with EEXIST when the name is taken.
template <typename Create>
bool claim_temporary_name(PendingFile& file, Create create) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name =
        file.target + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    if (create(name)) {
      file.temporary_name = std::move(name);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool open_pending(PendingFile& file) {
#ifdef O_TMPFILE
  // Linking an unnamed file in goes through its /proc entry.
  if (::access("/proc/self/fd", X_OK) == 0) {
    file.descriptor =
        ::open(directory_of(file.target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (file.descriptor >= 0) return true;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
  }
#endif
  // Created with the mode the open of the target itself would give it.
  return claim_temporary_name(file, [&file](const std::string& name) {
    file.descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    return file.descriptor >= 0;
  });
}

void discard_pending(PendingFile& file) {
  if (file.descriptor >= 0) ::close(file.descriptor);
  file.descriptor = -1;
  if (!file.temporary_name.empty()) ::unlink(file.temporary_name.c_str());
  file.temporary_name.clear();
}

bool commit_pending(PendingFile& file) {
  const int descriptor = file.descriptor;
  if (file.temporary_name.empty()) {
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
    const bool linked = claim_temporary_name(file, [&self](const std::string& name) {
      return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
    });
    if (!linked) {
      discard_pending(file);
      return false;
    }
  }
  file.descriptor = -1;
  if (::close(descriptor) != 0 || ::rename(file.temporary_name.c_str(), file.target.c_str()) != 0) {
    discard_pending(file);
    return false;
  }
  file.temporary_name.clear();
  return true;
}

}  // namespace

StageResult write_expanded_source(const std::string& source_name) {
  PendingFile file;
  file.target = with_extension(source_name, ".cc");
  const StageResult cannot_write =
      stage_failure("1, FILE, file '" + file.target + "' cannot be written\n");
  if (!open_pending(file)) return cannot_write;

  output_file = OutputFile{};
  output_file.descriptor = file.descriptor;
  StageResult result = expand_source();
  const int write_error = output_file.error;
  output_file = OutputFile{};

  if (result.failed) {
    discard_pending(file);
    return result;
  }
  if (write_error != 0) {
    discard_pending(file);
    return cannot_write;
  }
  if (!commit_pending(file)) return cannot_write;
  return stage_ok();
}

}  // namespace rfpp
