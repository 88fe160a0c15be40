#pragma once

// A scan's result in comparable form, to compare two scans of one text (the
// production scanner against the reference) in tests and fuzzing.

#include <cstdint>
#include <string>
#include <vector>

#include "source/source_model.h"
#include "util/result.h"

namespace rfpp {

struct ModelSnapshot {
  Status status;
  std::vector<std::uint64_t> mask;
  std::vector<std::string> definitions;
};

inline ModelSnapshot snapshot_model(const Result<SourceModel>& scanned) {
  const SourceModel& model = scanned.value;
  ModelSnapshot s{scanned.status, {model.mask.data(), model.mask.data() + model.mask.size()}, {}};
  for (const Refinement& r : model.refinements) {
    s.definitions.push_back(std::string(model.name_of(r)) + " body " + std::to_string(r.body_begin) + "-" +
                            std::to_string(r.body_end) + " definition " + std::to_string(r.header_begin) + "-" +
                            std::to_string(r.definition_end) + " in " + std::to_string(r.function_begin) + "-" +
                            std::to_string(r.function_end));
  }
  return s;
}

// Equal results; and, for a scan that succeeded, equal models (a failed scan's
// model is never used).
inline bool same_scan(const ModelSnapshot& a, const ModelSnapshot& b) {
  if (a.status.failed != b.status.failed || a.status.message != b.status.message) return false;
  return a.status.failed || (a.mask == b.mask && a.definitions == b.definitions);
}

}  // namespace rfpp
