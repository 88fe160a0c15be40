/*
 * Builds JSON-RPC messages, writes them as text, and reads checked values out of incoming
 * parameters. The message builders return JSON values, which serialize() turns into the text that
 * is sent; append_json_string() writes a single string straight into a buffer and must escape and
 * repair it just as serialize() does. The readers rest on member(), so an absent or ill-typed
 * value ends the call with a RequestError carrying invalid_params. No state is kept between calls.
 */
#include "server/protocol.h"

#include <set>

#include "util/utf8.h"

namespace rfpp::protocol {

// (Members are set one by one: a list of members copies its values, and a
// result or parameters may be large.)
Json notification(std::string_view method, Json params) {
  // The nested braces become an object, not an array, because each inner list is a pair that
  // starts with a string.
  Json message = {{"jsonrpc", "2.0"}, {"method", method}};
  message["params"] = std::move(params);
  return message;
}

Json request(std::int64_t id, std::string_view method, Json params) {
  Json message = {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}};
  message["params"] = std::move(params);
  return message;
}

Json response(const Json& id, Json result) {
  Json message = {{"jsonrpc", "2.0"}, {"id", id}};
  message["result"] = std::move(result);
  return message;
}

Json error_response(const Json& id, int code, std::string_view text) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", text}}}};
}

// -1 keeps the message on one line, and false leaves valid UTF-8 unescaped. Without the replace
// handler, dump() throws at the first byte that is no UTF-8.
std::string serialize(const Json& message) { return message.dump(-1, ' ', false, Json::error_handler_t::replace); }

namespace {

// How many bytes of the invalid sequence at text[at] one U+FFFD stands for,
// as serialize() counts them: its lead byte and the bytes after it that could
// still have continued a character.
std::size_t invalid_sequence(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  // Stray continuation bytes, C0, C1 and F5 upwards begin no character, so each of them counts
  // alone. For E2 82 41 the size is 3, but 41 cannot continue it: two bytes become one U+FFFD and
  // the 'A' is kept.
  const std::size_t size = lead >= 0xC2 && lead <= 0xDF   ? 2
                           : lead >= 0xE0 && lead <= 0xEF ? 3
                           : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                          : 1;
  std::size_t bytes = 1;
  for (; bytes < size && at + bytes < text.size(); ++bytes) {
    const auto next = static_cast<unsigned char>(text[at + bytes]);
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // Some leads narrow the second byte: E0 and F0 to shut out overlong forms, ED surrogates, F4
    // values past U+10FFFF. So in ED A0 80 the lead stands alone, and the three bytes give three
    // U+FFFD.
    if (bytes == 1 && lead == 0xE0) low = 0xA0;
    if (bytes == 1 && lead == 0xED) high = 0x9F;
    if (bytes == 1 && lead == 0xF0) low = 0x90;
    if (bytes == 1 && lead == 0xF4) high = 0x8F;
    if (next < low || next > high) break;
  }
  return bytes;
}

}  // namespace

void append_json_string(std::string& out, std::string_view text, std::size_t room_after) {
  // Room for exactly what is written, counted first: a text of megabytes
  // grown by doubling would take three times its room for a moment.
  std::size_t size = 2;
  // This pass must sort the bytes into the same cases as the writing pass below, or the room
  // reserved is not the room used. The starting 2 is for the quotes.
  for (std::size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
      ++size;
      ++at;
    } else if (c >= 0x80) {
      const Utf8Character character = utf8_character_at(text, at);
      // U+FFFD takes three bytes in UTF-8, whatever the number of bytes it replaces.
      size += character.valid ? character.bytes : 3;
      at += character.valid ? character.bytes : invalid_sequence(text, at);
    } else {
      size += c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t' ? 2 : 6;
      ++at;
    }
  }
  out.reserve(out.size() + size + room_after);
  out += '"';
  std::size_t plain = 0;  // where the run of characters written as they are began
  for (std::size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
      ++at;
      continue;
    }
    if (c >= 0x80) {
      const Utf8Character character = utf8_character_at(text, at);
      if (character.valid) {
        at += character.bytes;
        continue;
      }
    }
    // The pending run is written before the escape that ends it; plain then moves past the bytes
    // replaced.
    out.append(text.substr(plain, at - plain));
    std::size_t bytes = 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          static const char digits[] = "0123456789abcdef";
          out += "\\u00";
          out += digits[c >> 4];
          out += digits[c & 15];
        } else {
          out += "\xEF\xBF\xBD";
          bytes = invalid_sequence(text, at);
        }
    }
    at += bytes;
    plain = at;
  }
  out.append(text.substr(plain));
  out += '"';
}

// The result refers into `object`, so it must not outlive it.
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
  // The unsigned test has to come first, since is_number_integer() is true for unsigned numbers
  // too. 9223372036854775808 is then refused instead of turning negative in the cast.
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
  // Braces evaluate from left to right, so when both members are missing the error names "line".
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
    // Items are compared by their text: objects keep their keys sorted, so member order makes no
    // difference, while 1 and 1.0 stay distinct. The text is taken before the item is moved from.
    if (seen.insert(item.dump()).second) kept.push_back(std::move(item));
  }
  return kept;
}

}  // namespace rfpp::protocol
