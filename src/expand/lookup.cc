#include "expand/lookup.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

namespace rfpp {

namespace {

// A table entry with the visibility range it is searched by.
struct Candidate {
  Index function_start_line;
  Index function_end_line;
  Index index;
};

// The entries of one name: candidates[begin, begin + count), in table order.
// `hint` is where the last search for the name ended; the writer asks about
// lines in rising order, so the next answer is mostly found right there.
struct NameEntries {
  std::size_t begin = 0;
  std::size_t count = 0;
  std::size_t hint = 0;
};

std::vector<Candidate> candidates;
std::unordered_map<std::string_view, NameEntries> name_index;

}  // namespace

void index_refinements() {
  name_index.clear();
  refinement_fingerprints.fill(0);
  for (const Refinement& r : refinements) ++name_index[r.name].count;
  std::size_t begin = 0;
  for (auto& [name, entries] : name_index) {
    entries.begin = entries.hint = begin;
    begin += entries.count;
    entries.count = 0;
    if (!name.empty()) {
      const std::size_t bit = name_fingerprint(name);
      refinement_fingerprints[bit >> 6] |= std::uint64_t{1} << (bit & 63);
    }
  }
  candidates.resize(refinements.size());
  for (std::size_t i = 0; i < refinements.size(); ++i) {
    const Refinement& r = refinements[i];
    NameEntries& entries = name_index[r.name];
    candidates[entries.begin + entries.count++] = {r.function_start_line, r.function_end_line,
                                                   static_cast<Index>(i)};
  }
}

Index find_refinement(Index line, std::string_view name) {
  if (!name.empty() && !may_name_refinement(name)) return -1;
  const auto found = name_index.find(name);
  if (found == name_index.end()) return -1;
  NameEntries& entries = found->second;
  // Function bodies follow one another through the file and share at most a
  // line, so in table order both bounds of the visibility ranges never
  // decrease. The first entry whose range does not end before `line` is then
  // the first visible one, if any is.
  const auto first = candidates.begin() + static_cast<std::ptrdiff_t>(entries.begin);
  const auto last = first + static_cast<std::ptrdiff_t>(entries.count);
  auto candidate = candidates.begin() + static_cast<std::ptrdiff_t>(entries.hint);
  const bool hint_holds = candidate != last && candidate->function_end_line >= line &&
                          (candidate == first || (candidate - 1)->function_end_line < line);
  if (!hint_holds) {
    candidate = std::partition_point(
        first, last, [line](const Candidate& c) { return c.function_end_line < line; });
    entries.hint = static_cast<std::size_t>(candidate - candidates.begin());
  }
  if (candidate == last || candidate->function_start_line > line) return -1;
  return candidate->index;
}

StageResult check_duplicate_refinements() {
  for (Index i = refinement_count() - 1; i >= 0; --i) {
    const Refinement& r = refinements[static_cast<std::size_t>(i)];
    const Index j = find_refinement(r.start_line, r.name);
    if (j >= 0 && j != i) {
      std::string message = "Refinement : '";
      message += r.name;
      message += "' (in lines " + std::to_string(r.start_line) + ", " +
                 std::to_string(refinements[static_cast<std::size_t>(j)].start_line) +
                 ") multiply declared\n";
      return stage_failure(std::move(message));
    }
  }
  return stage_ok();
}

}  // namespace rfpp
