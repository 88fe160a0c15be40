/*
 * Builds the one-line failure for malformed source; fatal_error_at fills in the number, then
 * leaves the rest to fatal_error.
 */
#include "driver/fatal_error.h"

#include <string>

#include "driver/strings.h"

namespace rfpp {

namespace {
constexpr std::size_t message_capacity = 255;
}

StageResult fatal_error(std::int64_t line, std::string_view message) {
  std::string text = "error : " + std::to_string(line) + " : ";
  text += message;
  text += '\n';
  return stage_failure(std::move(text));
}

StageResult fatal_error_at(std::int64_t line, std::string_view message, std::int64_t number) {
  std::string edited(message);
  // Done before the prefix is added, so the limit covers the message alone.
  replace_all(edited, message_capacity, "$", std::to_string(number));
  return fatal_error(line, edited);
}

}  // namespace rfpp
