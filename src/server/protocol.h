#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/text_positions.h"

// The words of the Language Server Protocol that the server speaks: its
// messages, error codes and places, and the way answers go out.
namespace rfpp::protocol {

using Json = nlohmann::json;

// The protocol's error codes.
constexpr int parse_error = -32700;
constexpr int invalid_request = -32600;
constexpr int method_not_found = -32601;
constexpr int invalid_params = -32602;
constexpr int internal_error = -32603;
constexpr int server_not_initialized = -32002;
constexpr int request_failed = -32803;
constexpr int request_cancelled = -32800;

// A request that cannot be answered: the error sent back instead.
struct RequestError {
  int code;
  std::string text;
};

Json notification(std::string_view method, Json params);
Json request(std::int64_t id, std::string_view method, Json params);
Json response(const Json& id, Json result);
Json error_response(const Json& id, int code, std::string_view text);

// A message as sent: text from a document may hold bytes that are no UTF-8,
// which go as U+FFFD.
std::string serialize(const Json& message);

// `text` as a JSON string, appended to `out` as serialize() writes it:
// bytes that are no UTF-8 as U+FFFD. (A large text is written without being
// copied into a JSON value first.)
// `room_after`: the characters that will follow, so that room for them is
// made at once.
void append_json_string(std::string& out, std::string_view text, std::size_t room_after = 0);

// The member `name` of an object; a RequestError (invalid params) when
// there is none.
const Json& member(const Json& object, const char* name);
Json& member(Json& object, const char* name);
// A member that is an integer in [minimum, maximum]; a RequestError
// (invalid params) when it is missing or a number of another kind or range.
std::int64_t integer_member(const Json& object, const char* name, std::int64_t minimum = INT64_MIN,
                            std::int64_t maximum = INT64_MAX);
// A position ({"line", "character"}), checked as above.
TextPosition position_of(const Json& position);
// The "position" member of a request's parameters.
TextPosition position_in(const Json& params);

Json position_json(TextPosition position);
Json range_json(TextPosition start, TextPosition end);

// The items of `list` with repeated ones left out, in order (a refinement's
// body expanded at two uses gives clangd's answer twice, at one place).
Json without_repeats(Json list);

// Messages on their way to one peer, in order.
class Outbox {
 public:
  void send(const Json& message) { messages_.push_back(serialize(message)); }
  // A message already serialized.
  void send_text(std::string message) { messages_.push_back(std::move(message)); }
  std::vector<std::string> take() { return std::exchange(messages_, {}); }
  void clear() { messages_.clear(); }

 private:
  std::vector<std::string> messages_;
};

// The answer to one request: given at once by its handler, or later by
// whoever the request is passed to. Answers once; moved, not copied.
class Reply {
 public:
  Reply(Json id, Outbox& outbox) : id_(std::move(id)), outbox_(&outbox) {}
  Reply(Reply&& other) noexcept : id_(std::move(other.id_)), outbox_(std::exchange(other.outbox_, nullptr)) {}
  Reply& operator=(Reply&& other) noexcept {
    id_ = std::move(other.id_);
    outbox_ = std::exchange(other.outbox_, nullptr);
    return *this;
  }
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;

  const Json& id() const { return id_; }
  bool answered() const { return outbox_ == nullptr; }
  void operator()(Json result) {
    if (outbox_ != nullptr) std::exchange(outbox_, nullptr)->send(response(id_, std::move(result)));
  }
  void error(int code, std::string_view text) {
    if (outbox_ != nullptr) std::exchange(outbox_, nullptr)->send(error_response(id_, code, text));
  }

 private:
  Json id_;
  Outbox* outbox_;
};

}  // namespace rfpp::protocol
