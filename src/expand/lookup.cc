#include "expand/lookup.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <unordered_map>
#include <vector>

namespace rfpp {

namespace {

// The entries of one name: entries_by_name[begin, begin + count), in table order.
struct NameEntries {
  std::size_t begin;
  std::size_t count;
};

std::vector<Index> entries_by_name;
std::unordered_map<std::string_view, NameEntries> name_index;

}  // namespace

void index_refinements() {
  entries_by_name.resize(refinements.size());
  std::iota(entries_by_name.begin(), entries_by_name.end(), Index{0});
  std::stable_sort(entries_by_name.begin(), entries_by_name.end(), [](Index a, Index b) {
    return refinements[static_cast<std::size_t>(a)].name <
           refinements[static_cast<std::size_t>(b)].name;
  });
  name_index.clear();
  name_index.reserve(refinements.size());
  for (std::size_t i = 0; i < entries_by_name.size();) {
    const std::string_view name = refinements[static_cast<std::size_t>(entries_by_name[i])].name;
    std::size_t j = i + 1;
    while (j < entries_by_name.size() &&
           refinements[static_cast<std::size_t>(entries_by_name[j])].name == name) {
      ++j;
    }
    name_index.emplace(name, NameEntries{i, j - i});
    i = j;
  }
}

Index find_refinement(Index line, std::string_view name) {
  const auto found = name_index.find(name);
  if (found == name_index.end()) return -1;
  // Function bodies follow one another through the file and share at most a
  // line, so in table order both bounds of the visibility ranges never
  // decrease. The first entry whose range does not end before `line` is then
  // the first visible one, if any is.
  const auto first = entries_by_name.begin() + static_cast<std::ptrdiff_t>(found->second.begin);
  const auto last = first + static_cast<std::ptrdiff_t>(found->second.count);
  const auto candidate = std::partition_point(first, last, [line](Index i) {
    return refinements[static_cast<std::size_t>(i)].function_end_line < line;
  });
  if (candidate == last) return -1;
  if (refinements[static_cast<std::size_t>(*candidate)].function_start_line > line) return -1;
  return *candidate;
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
