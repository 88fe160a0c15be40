#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace rfpp {

// A place in the source, line and column from 1, and what is said there.
struct SourceNote {
  std::int64_t line = 0;
  std::int64_t column = 0;
  std::string text;
};

// Whether a step completed, or the run ends with status 1 after printing
// `message` (one line, newline included). In the compiler's form of messages
// the same failure is `text`, said at `error` when it points into the
// source, with a note at `note`.
struct [[nodiscard]] Status {
  bool failed = false;
  std::string message;
  std::string text;
  std::optional<SourceNote> error;
  std::optional<SourceNote> note;
};

inline Status success() { return {}; }
inline Status failure(std::string message, std::string text = {}) {
  return {true, std::move(message), std::move(text), std::nullopt, std::nullopt};
}

// What a step made, or why it could not make it (then `value` is empty and
// must not be used).
template <typename T>
struct [[nodiscard]] Result {
  Status status;
  T value{};

  Result(T&& made) : value(std::move(made)) {}          // NOLINT: a made value converts
  Result(Status failed) : status(std::move(failed)) {}  // NOLINT: so does a failure
  bool failed() const { return status.failed; }
};

}  // namespace rfpp
