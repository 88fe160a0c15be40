/*
 * Builds the failure for malformed source, filling a number into the message first when there is
 * one.
 */
#include "util/fatal_error.h"

#include <string>

#include "util/text.h"

namespace rfpp {

namespace {
constexpr std::size_t message_capacity = 255;
}

Status fatal_error(std::int64_t line, std::string_view message) {
  std::string text = "error : " + std::to_string(line) + " : ";
  text += message;
  text += '\n';
  return failure(std::move(text));
}

Status fatal_error_at(std::int64_t line, std::string_view message, std::int64_t number) {
  std::string edited(message);
  // The capacity bounds the message alone; the prefix with the line number is added afterwards.
  replace_all(edited, message_capacity, "$", std::to_string(number));
  return fatal_error(line, edited);
}

}  // namespace rfpp
