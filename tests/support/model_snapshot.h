#pragma once

// A copy of the source model and a scan's result, to compare two scans of one
// text (the fast path against the one-by-one path) in tests and fuzzing.

#include <cstdint>
#include <string>
#include <vector>

#include "driver/stage_result.h"
#include "source/source_model.h"

namespace rfpp {

struct ModelSnapshot {
  StageResult result;
  std::vector<std::uint64_t> lines;  // begin * 2 + in_refinement
  std::vector<std::uint64_t> mask;
  std::vector<std::string> definitions;
};

inline ModelSnapshot snapshot_model(const StageResult& result) {
  ModelSnapshot s{result, {}, {source_mask.begin(), source_mask.end()}, {}};
  for (const SourceLine& line : source_lines) s.lines.push_back(line.begin * 2 + line.in_refinement);
  for (const Refinement& r : refinements) {
    s.definitions.push_back(std::string(r.name) + " " + std::to_string(r.start_line) + ":" +
                            std::to_string(r.start_column) + "-" + std::to_string(r.end_line) +
                            ":" + std::to_string(r.end_column) + " in " +
                            std::to_string(r.function_start_line) + "-" +
                            std::to_string(r.function_end_line));
  }
  return s;
}

// Equal results; and, for a scan that succeeded, equal models (a failed scan's
// model is never used).
inline bool same_scan(const ModelSnapshot& a, const ModelSnapshot& b) {
  if (a.result.failed != b.result.failed || a.result.message != b.result.message) return false;
  return a.result.failed ||
         (a.lines == b.lines && a.mask == b.mask && a.definitions == b.definitions);
}

}  // namespace rfpp
