#pragma once

#include <string>
#include <utility>

namespace rfpp {

// What a stage hands back to the driver: either it completed, or the run ends
// with status 1 after printing `message` (one line, newline included) on
// standard output.
struct StageResult {
  bool failed = false;
  std::string message;
};

inline StageResult stage_ok() { return {}; }
inline StageResult stage_failure(std::string message) { return {true, std::move(message)}; }

}  // namespace rfpp
