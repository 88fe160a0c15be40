#include "expand/lookup.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace rfpp {

namespace {

// The entries of one name: entries_by_name from `begin` up to the next name's
// begin, in table order. `hint` is where the last search for the name ended;
// the writer asks about lines in rising order, so the next answer is mostly
// found right there.
struct NameEntries {
  std::uint32_t begin = 0;
  std::uint32_t hint = 0;
};

constexpr std::uint32_t empty_slot = ~std::uint32_t{0};

std::vector<std::uint32_t> entries_by_name;  // indices into `refinements`, grouped by name
std::vector<NameEntries> names;        // one per distinct name
std::vector<std::uint32_t> name_slots;  // open addressing: an index into `names`, or empty_slot

std::string_view name_of(const NameEntries& entries) {
  return refinements[static_cast<std::size_t>(entries_by_name[entries.begin])].name;
}

// The slot that holds `name`, or the empty slot where it would go.
std::size_t slot_of(std::string_view name) {
  const std::size_t mask = name_slots.size() - 1;
  std::size_t slot = std::hash<std::string_view>{}(name) & mask;
  while (name_slots[slot] != empty_slot && name_of(names[name_slots[slot]]) != name) {
    slot = (slot + 1) & mask;
  }
  return slot;
}

}  // namespace

void index_refinements() {
  refinement_fingerprints.fill(0);
  names.clear();
  std::size_t slot_count = 16;
  while (slot_count < 2 * refinements.size()) slot_count *= 2;
  name_slots.assign(slot_count, empty_slot);
  entries_by_name.assign(refinements.size(), 0);  // (a table holds far fewer than 2^32 entries)

  // Group the entries by name, keeping table order within each group: count
  // the entries of each name, give each group its place, then fill them in.
  // While counting, a group's `begin` holds the first entry of its name.
  std::vector<std::uint32_t> group_of(refinements.size());
  std::vector<std::uint32_t> filled;  // per group: entries counted, then placed
  for (std::size_t i = 0; i < refinements.size(); ++i) {
    const std::string_view name = refinements[i].name;
    std::size_t slot = std::hash<std::string_view>{}(name) & (slot_count - 1);
    while (name_slots[slot] != empty_slot &&
           refinements[names[name_slots[slot]].begin].name != name) {
      slot = (slot + 1) & (slot_count - 1);
    }
    if (name_slots[slot] == empty_slot) {
      name_slots[slot] = static_cast<std::uint32_t>(names.size());
      names.push_back({static_cast<std::uint32_t>(i), 0});
      filled.push_back(0);
      if (!name.empty()) {
        const std::size_t bit = name_fingerprint(name);
        refinement_fingerprints[bit >> 6] |= std::uint64_t{1} << (bit & 63);
      }
    }
    group_of[i] = name_slots[slot];
    ++filled[name_slots[slot]];
  }
  std::uint32_t begin = 0;
  for (std::size_t g = 0; g < names.size(); ++g) {
    names[g].begin = names[g].hint = begin;
    begin += filled[g];
    filled[g] = 0;
  }
  for (std::size_t i = 0; i < refinements.size(); ++i) {
    const std::uint32_t g = group_of[i];
    entries_by_name[names[g].begin + filled[g]++] = static_cast<std::uint32_t>(i);
  }
}

Index find_refinement(Index line, std::string_view name) {
  if (!name.empty() && !may_name_refinement(name)) return -1;
  if (names.empty()) return -1;
  const std::uint32_t found = name_slots[slot_of(name)];
  if (found == empty_slot) return -1;
  NameEntries& entries = names[found];
  const std::uint32_t end = found + 1 < names.size() ? names[found + 1].begin
                                                     : static_cast<std::uint32_t>(entries_by_name.size());
  // Function bodies follow one another through the file and share at most a
  // line, so in table order both bounds of the visibility ranges never
  // decrease. The first entry whose range does not end before `line` is then
  // the first visible one, if any is.
  const auto ends_before = [line](std::uint32_t i) {
    return refinements[static_cast<std::size_t>(i)].function_end_line < line;
  };
  const auto first = entries_by_name.begin() + entries.begin;
  const auto last = entries_by_name.begin() + end;
  auto candidate = entries_by_name.begin() + entries.hint;
  const bool hint_holds = candidate != last && !ends_before(*candidate) &&
                          (candidate == first || ends_before(*(candidate - 1)));
  if (!hint_holds) {
    candidate = std::partition_point(first, last, ends_before);
    entries.hint = static_cast<std::uint32_t>(candidate - entries_by_name.begin());
  }
  if (candidate == last) return -1;
  if (refinements[static_cast<std::size_t>(*candidate)].function_start_line > line) return -1;
  return static_cast<Index>(*candidate);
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
