#pragma once

// Every message rfpp prints of its own, each one line with its newline, in
// the forms that scripts read: the texts stay as they are.

#include <cstdint>
#include <string>
#include <string_view>

#include "util/result.h"

namespace rfpp {

struct SourceModel;

// `status` pointing at text[offset] of the model's source with `text` (and
// with a note at text[note_offset] when `note` is not empty).
Status pointing_at(Status status, const SourceModel& model, std::size_t offset, std::string text,
                   std::size_t note_offset = 0, std::string note = {});

// The command line.
Status usage_failure();
Status missing_compiler_failure();

// The run's files and memory.
Status file_not_found(std::string_view path);
Status file_not_readable(std::string_view path);
Status file_not_writable(std::string_view path);
Status out_of_memory(std::string_view source_path);

// Malformed source: "error : <line> : <message>".
Status fatal_error(std::int64_t line, std::string_view message);

// As fatal_error, after every "$" in `message` has been replaced by `number` in
// decimal (within a 255-byte message text; see replace_all).
Status fatal_error_at(std::int64_t line, std::string_view message, std::int64_t number);

// The texts of the scanner's fatal errors; "$" stands for a line.
inline constexpr std::string_view end_of_function_in_definition = "unexpected end of function";
inline constexpr std::string_view end_of_file_in_string = "EOF ($) inside string, depp";
inline constexpr std::string_view end_of_file_in_char_constant = "EOF ($) inside char constant, hahaha";
inline constexpr std::string_view end_of_file_in_line_comment = "EOF ($) inside comment, forget it";
inline constexpr std::string_view end_of_file_in_block_comment = "EOF ($) inside comment, oh boy";
inline constexpr std::string_view end_of_file_in_function = "'}' ($) missing, start to search it, haha";

// A name defined twice in one function body: the lines (from 0) where the
// later body and the first begin.
Status refinement_defined_twice(std::string_view name, std::int64_t later_line, std::int64_t first_line);

// A refinement used inside its own expansion, whose body begins on `line`
// (from 0); `chain` is the names from the outer use in, "a -> b -> a".
Status refinement_used_recursively(std::string_view name, std::int64_t line, std::string_view chain);

// rfpp's warnings, each the text after "warning: ".
std::string unused_refinement_warning(std::string_view name);
std::string member_use_warning(std::string_view name, std::string_view op);
std::string several_statements_warning(std::string_view name, std::string_view keyword);
std::string stray_header_warning(std::string_view header);

// A compiler that could not be started, or that failed without printing:
// `wait_status` as waitpid gives it.
Status compiler_not_run(std::string_view compiler_name);
Status compiler_failed_silently(std::string_view compiler_name, int wait_status);

}  // namespace rfpp
