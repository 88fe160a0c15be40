/*
 * Builds the program's own messages, as failed Status values for errors and as plain strings for
 * warnings. File, memory and compiler failures pass through kind_message, which makes a tagged
 * line and an untagged text from the same words. Errors in the source carry a line number in their
 * text, and pointing_at can then attach places in the source to such a Status.
 */
#include "source/messages.h"

#include <sys/wait.h>

#include <initializer_list>
#include <string>

#include "source/source_model.h"
#include "util/text.h"

namespace rfpp {

namespace {

// Limits only the text in which "$" is replaced; the "error : <line> : " prefix is added
// afterwards and does not count.
constexpr std::size_t message_capacity = 255;

// The message "1, <KIND>, <text>" and the plain text.
Status kind_message(std::string_view kind, std::string text) {
  // The tagged line copies `text` before `text` is moved from, so the order matters. For a missing
  // a.c the results are "1, FILE, file 'a.c' not found" with a newline, and "file 'a.c' not found"
  // without one.
  std::string message = "1, ";
  message += kind;
  message += ", ";
  message += text;
  message += '\n';
  return failure(std::move(message), std::move(text));
}

Status file_message(std::string_view path, std::string_view what) {
  std::string text = "file '";
  text += path;
  text += "' ";
  text += what;
  return kind_message("FILE", std::move(text));
}

// Ends in a space, so callers append the rest of the sentence directly.
std::string compiler_named(std::string_view compiler_name) {
  std::string text = "'";
  text += compiler_name;
  text += "' ";
  return text;
}

SourceNote note_at(const SourceModel& model, std::size_t offset, std::string text) {
  offset = std::min(offset, model.text.size());
  return {line_number(model, offset) + 1, static_cast<std::int64_t>(offset - line_begin_before(model.text, offset)) + 1,
          std::move(text)};
}

}  // namespace

Status file_not_found(std::string_view path) { return file_message(path, "not found"); }
Status file_not_readable(std::string_view path) { return file_message(path, "cannot be read"); }
Status file_not_writable(std::string_view path) { return file_message(path, "cannot be written"); }

Status out_of_memory(std::string_view source_path) {
  std::string text = "out of memory while translating '";
  text += source_path;
  text += "'";
  return kind_message("MEMORY", std::move(text));
}

Status usage_failure() {
  return failure("usage : rfpp -complier <gcc_executbale> [options] <src>\n",
                 "usage: rfpp -compiler <compiler> [options] <src>");
}

Status missing_compiler_failure() {
  return failure("Idiot, tell me what compiler to use !!!\n", "no compiler given: -compiler <compiler>");
}

Status pointing_at(Status status, const SourceModel& model, std::size_t offset, std::string text,
                   std::size_t note_offset, std::string note) {
  // Only the places are set; the message already in `status` stays as it was. With an empty
  // `note`, `note_offset` is ignored.
  status.error = note_at(model, offset, std::move(text));
  if (!note.empty()) status.note = note_at(model, note_offset, std::move(note));
  return status;
}

// Prints `line` as given, without adding 1 as note_at does, so the caller chooses where counting
// starts.
Status fatal_error(std::int64_t line, std::string_view message) {
  std::string text = "error : " + std::to_string(line) + " : ";
  text += message;
  text += '\n';
  return failure(std::move(text));
}

Status fatal_error_at(std::int64_t line, std::string_view message, std::int64_t number) {
  std::string edited(message);
  replace_all(edited, message_capacity, "$", std::to_string(number));
  return fatal_error(line, edited);
}

Status refinement_defined_twice(std::string_view name, std::int64_t later_line, std::int64_t first_line) {
  std::string text = "Refinement : '";
  text += name;
  text += "' (in lines " + std::to_string(later_line) + ", " + std::to_string(first_line) + ") multiply declared\n";
  return failure(std::move(text));
}

Status refinement_used_recursively(std::string_view name, std::int64_t line, std::string_view chain) {
  std::string text = "Refinement : '";
  text += name;
  text += "' (in line " + std::to_string(line) + ") used recursively: ";
  text += chain;
  text += '\n';
  return failure(std::move(text));
}

namespace {

// The pieces one after another (appended, not added up: g++ 12 warns of its
// own code for a sum that begins with a literal).
std::string joined(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (const std::string_view piece : pieces) text.append(piece);
  return text;
}

}  // namespace

// Like the other warnings, this has no newline at its end, unlike the failure messages above.
std::string unused_refinement_warning(std::string_view name) {
  return joined({"refinement '", name, "' is defined but never used"});
}

std::string member_use_warning(std::string_view name, std::string_view op) {
  return joined({"'", name, "' after '", op, "' is expanded as a refinement; with --cxx-functions it is not a use"});
}

std::string several_statements_warning(std::string_view name, std::string_view keyword) {
  return joined({"refinement '", name, "' holds several statements but is the only statement after '", keyword,
                 "' without braces: only its first statement belongs to it"});
}

std::string stray_header_warning(std::string_view header) {
  return joined({"'", header, "' stands outside every function body and is not a refinement definition"});
}

Status compiler_not_run(std::string_view compiler_name) {
  return kind_message("COMPILER", compiler_named(compiler_name) + "could not be run");
}

Status compiler_failed_silently(std::string_view compiler_name, int wait_status) {
  // Tested first because WTERMSIG has a meaning only for a child killed by a signal, and
  // WEXITSTATUS only for one that exited. On Linux a raw status of 9 reads as signal 9, and 256 as
  // exit status 1.
  if (WIFSIGNALED(wait_status)) {
    return kind_message("COMPILER", compiler_named(compiler_name) + "was killed by signal " +
                                        std::to_string(WTERMSIG(wait_status)) + " and printed nothing");
  }
  return kind_message("COMPILER", compiler_named(compiler_name) + "failed with exit status " +
                                      std::to_string(WEXITSTATUS(wait_status)) + " and printed nothing");
}

}  // namespace rfpp
