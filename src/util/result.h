#pragma once

#include <string>
#include <utility>

namespace rfpp {

// Whether a step completed, or the run ends with status 1 after printing
// `message` (one line, newline included) on standard output.
struct [[nodiscard]] Status {
  bool failed = false;
  std::string message;
};

inline Status success() { return {}; }
inline Status failure(std::string message) { return {true, std::move(message)}; }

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
