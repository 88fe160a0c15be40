#include "server/protocol.h"

#include <set>

namespace rfpp::protocol {

Json notification(std::string_view method, Json params) {
  return {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
}

Json request(std::int64_t id, std::string_view method, Json params) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}};
}

Json response(const Json& id, Json result) { return {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}}; }

Json error_response(const Json& id, int code, std::string_view text) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", text}}}};
}

std::string serialize(const Json& message) { return message.dump(-1, ' ', false, Json::error_handler_t::replace); }

const Json& member(const Json& object, const char* name) {
  if (!object.is_object()) throw RequestError{invalid_params, std::string("no ") + name};
  const auto found = object.find(name);
  if (found == object.end()) throw RequestError{invalid_params, std::string("no ") + name};
  return *found;
}

Json& member(Json& object, const char* name) {
  if (!object.is_object()) throw RequestError{invalid_params, std::string("no ") + name};
  const auto found = object.find(name);
  if (found == object.end()) throw RequestError{invalid_params, std::string("no ") + name};
  return *found;
}

std::int64_t integer_member(const Json& object, const char* name, std::int64_t minimum, std::int64_t maximum) {
  const Json& value = member(object, name);
  // A float, however whole, is no integer of the protocol; an unsigned one
  // past the signed range is out of range.
  std::int64_t number = 0;
  if (value.is_number_unsigned()) {
    const std::uint64_t unsigned_number = value.get<std::uint64_t>();
    if (unsigned_number > static_cast<std::uint64_t>(INT64_MAX)) {
      throw RequestError{invalid_params, std::string(name) + " is out of range"};
    }
    number = static_cast<std::int64_t>(unsigned_number);
  } else if (value.is_number_integer()) {
    number = value.get<std::int64_t>();
  } else {
    throw RequestError{invalid_params, std::string(name) + " is no integer"};
  }
  if (number < minimum || number > maximum) throw RequestError{invalid_params, std::string(name) + " is out of range"};
  return number;
}

TextPosition position_of(const Json& position) {
  return {integer_member(position, "line"), integer_member(position, "character")};
}

TextPosition position_in(const Json& params) { return position_of(member(params, "position")); }

Json position_json(TextPosition position) { return {{"line", position.line}, {"character", position.character}}; }

Json range_json(TextPosition start, TextPosition end) {
  return {{"start", position_json(start)}, {"end", position_json(end)}};
}

Json without_repeats(Json list) {
  Json kept = Json::array();
  std::set<std::string> seen;
  for (Json& item : list) {
    if (seen.insert(item.dump()).second) kept.push_back(std::move(item));
  }
  return kept;
}

}  // namespace rfpp::protocol
