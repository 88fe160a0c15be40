#include "expand/writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>
#include <vector>

#include "driver/strings.h"
#include "expand/line_map.h"
#include "expand/lookup.h"

namespace rfpp {

namespace {

bool is_identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// Text still to be copied: lines `line` through `last_line`, from `column` on,
// the last one up to `last_bound`. `refinement` is the refinement whose body
// this is, or -1 for a copied source line.
struct Frame {
  Index refinement;
  Index line;
  Index column;
  Index last_line;
  Index last_bound;
};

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
  std::string marker = " /* ";
  marker += refinement.name;
  marker += " */ ";
  emit_unmapped(marker);
  expanding[static_cast<std::size_t>(r)] = true;
  frames.push_back({r, refinement.start_line, refinement.start_column, refinement.end_line,
                    refinement.end_column});
  return stage_ok();
}

// Copies the span [from, to) of `line`, expanding every use, nested ones too.
StageResult copy_span(Index line, Index from, Index to) {
  frames.push_back({-1, line, from, line, to});
  while (!frames.empty()) {
    Frame& frame = frames.back();
    if (frame.line > frame.last_line) {
      if (frame.refinement >= 0) expanding[static_cast<std::size_t>(frame.refinement)] = false;
      frames.pop_back();
      continue;
    }
    const std::string_view text = line_text(frame.line);
    const std::string_view mask = line_mask(frame.line);
    const Index bound = frame.line == frame.last_line ? frame.last_bound
                                                      : static_cast<Index>(text.size());
    // Text from `copied` up to the column reached is copied when a use or the
    // bound is met.
    Index column = frame.column;
    Index copied = column;
    Index use = -1;
    while (column < bound) {
      const auto at = static_cast<std::size_t>(column);
      if (!is_identifier_char(text[at]) || mask[at] != 0) {
        ++column;
        continue;
      }
      const Index word_begin = column;
      while (column < bound && is_identifier_char(text[static_cast<std::size_t>(column)])) ++column;
      use = find_refinement(frame.line, text.substr(at, static_cast<std::size_t>(column - word_begin)));
      if (use >= 0) {
        emit_text(frame.line, text.substr(static_cast<std::size_t>(copied),
                                          static_cast<std::size_t>(word_begin - copied)));
        break;
      }
    }
    if (use >= 0) {
      frame.column = column;
      StageResult expanded = expand_refinement(use);  // may move the frames
      if (expanded.failed) return expanded;
      continue;
    }
    if (bound > copied) {
      emit_text(frame.line, text.substr(static_cast<std::size_t>(copied),
                                        static_cast<std::size_t>(bound - copied)));
    }
    ++frame.line;
    frame.column = 0;
  }
  return stage_ok();
}

// A file that nobody sees until it is complete: an unnamed file in the
// target's directory, linked in under a temporary name and renamed over the
// target at the end. Where the file system has no unnamed files, a named
// temporary is created at once and removed on failure.
struct PendingFile {
  std::string target;
  std::string directory;
  std::string temporary_name;  // set while a named temporary exists
  int descriptor = -1;
};

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

mode_t default_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

bool link_in_temporary(PendingFile& file, const std::string& source_path, int flags) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = file.target + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    if (::linkat(AT_FDCWD, source_path.c_str(), AT_FDCWD, name.c_str(), flags) == 0) {
      file.temporary_name = std::move(name);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool open_pending(PendingFile& file) {
  file.directory = directory_of(file.target);
#ifdef O_TMPFILE
  // Linking an unnamed file in goes through its /proc entry.
  if (::access("/proc/self/fd", X_OK) == 0) {
    file.descriptor = ::open(file.directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (file.descriptor >= 0) return true;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
  }
#endif
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = file.target + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    file.descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (file.descriptor >= 0) {
      file.temporary_name = std::move(name);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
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
    if (!link_in_temporary(file, self, AT_SYMLINK_FOLLOW)) {
      discard_pending(file);
      return false;
    }
  } else if (::fchmod(descriptor, default_file_mode()) != 0) {
    discard_pending(file);
    return false;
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

StageResult expand_source() {
  reset_line_map();
  frames.clear();
  expanding.assign(refinements.size(), false);
  for (Index line = 0; line < source_line_count(); ++line) {
    if (source_lines[static_cast<std::size_t>(line)].in_refinement) continue;
    StageResult copied = copy_span(line, 0, static_cast<Index>(line_text(line).size()));
    if (copied.failed) return copied;
  }
  return stage_ok();
}

StageResult write_expanded_source(const std::string& source_name) {
  PendingFile file;
  file.target = with_extension(source_name, ".cc");
  const StageResult cannot_write =
      stage_failure("1, FILE, file '" + file.target + "' cannot be written\n");
  if (!open_pending(file)) return cannot_write;

  output_file = OutputFile{};
  output_file.descriptor = file.descriptor;
  StageResult result = expand_source();
  flush_output();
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
