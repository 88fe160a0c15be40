#include "expand/refinement_index.h"

#include <algorithm>
#include <memory>
#include <string>

#include "util/char_classes.h"

namespace rfpp {

namespace {

// Mixes the name's characters: names are short, so the first and the last
// eight (or four) are read at once, overlapping when they must.
std::uint32_t hash_of(std::string_view name) {
  const char* const at = name.data();
  const std::size_t size = name.size();
  std::uint64_t head = 0;
  std::uint64_t tail = 0;
  if (size >= 8) {
    head = load_chars(at, 8);
    tail = load_chars(at + size - 8, 8);
    for (std::size_t k = 8; k + 8 < size; k += 8) head = (head ^ load_chars(at + k, 8)) * 0x9E3779B97F4A7C15u;
  } else if (size >= 4) {
    head = load_chars(at, 4);
    tail = load_chars(at + size - 4, 4);
  } else if (size > 0) {
    head = static_cast<unsigned char>(at[0]) | std::uint64_t{static_cast<unsigned char>(at[size / 2])} << 8 |
           std::uint64_t{static_cast<unsigned char>(at[size - 1])} << 16;
  }
  // A product carries a bit only upward, so the high half is folded onto the
  // low one before and after the last one: every character then reaches the
  // low bits that pick a slot.
  std::uint64_t hash = (head * 0x9E3779B97F4A7C15u) ^ (tail + size);
  hash ^= hash >> 32;
  hash *= 0xFF51AFD7ED558CCDu;
  return static_cast<std::uint32_t>(hash ^ (hash >> 29));
}

// The slot that holds `name` or the empty slot where it would go; `name_of`
// gives the name of a group.
template <typename NameOf>
std::size_t slot_of(const std::vector<std::uint32_t>& slots, std::string_view name, NameOf name_of) {
  const std::size_t mask = slots.size() - 1;
  std::size_t slot = hash_of(name) & mask;
  while (slots[slot] != empty_slot && !same_name(name_of(slots[slot]), name)) slot = (slot + 1) & mask;
  return slot;
}

// The fingerprint of how a name, not empty, begins.
std::size_t beginning_of(std::string_view name) {
  return prefix_fingerprint(static_cast<unsigned char>(name[0]),
                            name.size() >= 2 ? static_cast<unsigned char>(name[1]) : 0);
}

// Lets words that may be `name`, the name of the new group `group`, through
// the filters.
void add_to_filters(RefinementIndex& index, std::string_view name, std::uint32_t group) {
  // A name with a character that is not an identifier character is no word.
  if (name.empty() || std::find_if_not(name.begin(), name.end(), is_identifier_char) != name.end()) return;
  const std::size_t fingerprint = beginning_of(name);
  std::uint32_t& by_prefix = index.prefix_groups[fingerprint];
  by_prefix = by_prefix == no_group ? group : several_groups;
  index.prefix_names[fingerprint] = {name.data(), name.size()};
  if (index.first_char_count <= 4 &&
      std::find(index.first_chars, index.first_chars + index.first_char_count, name[0]) ==
          index.first_chars + index.first_char_count) {
    if (index.first_char_count < 4) index.first_chars[index.first_char_count] = name[0];
    ++index.first_char_count;
  }
}

}  // namespace

RefinementIndex index_refinements(const SourceModel& model) {
  const std::vector<Refinement>& refinements = model.refinements;
  RefinementIndex index;
  // Group the entries by name, keeping table order within each group: find
  // each entry's group, count the entries of each, give each group its
  // place, then fill them in.
  std::vector<std::uint32_t> group_first;  // per group: its first entry
  // Per entry: its group, set for every entry in the first pass.
  const auto group_of = std::make_unique_for_overwrite<std::uint32_t[]>(refinements.size());
  const auto name_of = [&](std::uint32_t group) { return model.name_of(refinements[group_first[group]]); };
  index.slots.assign(16, empty_slot);
  index.prefix_groups.assign(fingerprint_count, no_group);
  index.prefix_names = std::make_unique_for_overwrite<NameInText[]>(fingerprint_count);
  for (std::size_t i = 0; i < refinements.size(); ++i) {
    const std::string_view name = model.name_of(refinements[i]);
    // A name is most often that of the one group whose name begins as it
    // does; else it is looked for by its hash, or it is new.
    const std::size_t fingerprint = name.empty() ? 0 : beginning_of(name);
    const std::uint32_t by_prefix = name.empty() ? several_groups : index.prefix_groups[fingerprint];
    if (by_prefix != several_groups && by_prefix != no_group &&
        same_name(index.prefix_names[fingerprint].view(), name)) {
      group_of[i] = by_prefix;
      continue;
    }
    std::size_t slot = slot_of(index.slots, name, name_of);
    if (index.slots[slot] == empty_slot) {
      const auto group = static_cast<std::uint32_t>(group_first.size());
      index.slots[slot] = group;
      group_first.push_back(static_cast<std::uint32_t>(i));
      add_to_filters(index, name, group);
      // At most half the slots in use keeps probes short.
      if (2 * group_first.size() > index.slots.size()) {
        index.slots.assign(index.slots.size() * 2, empty_slot);
        for (std::uint32_t g = 0; g < group_first.size(); ++g) {
          index.slots[slot_of(index.slots, name_of(g), name_of)] = g;
        }
        slot = slot_of(index.slots, name, name_of);
      }
    }
    group_of[i] = index.slots[slot];
  }
  const std::size_t groups = group_first.size();
  index.group_begin.assign(groups + 1, 0);
  for (std::size_t i = 0; i < refinements.size(); ++i) ++index.group_begin[group_of[i] + 1];
  for (std::size_t g = 0; g < groups; ++g) index.group_begin[g + 1] += index.group_begin[g];
  // Per group: where its next entry goes.
  std::vector<std::uint32_t> next(index.group_begin.begin(), index.group_begin.end() - 1);
  index.entries_by_name = std::make_unique_for_overwrite<std::uint32_t[]>(refinements.size());
  for (std::size_t i = 0; i < refinements.size(); ++i) {
    index.entries_by_name[next[group_of[i]]++] = static_cast<std::uint32_t>(i);
  }
  return index;
}

LookupHints start_lookups(const RefinementIndex& index) {
  LookupHints hints;
  hints.position.assign(index.group_begin.begin(), index.group_begin.end());
  return hints;
}

std::uint32_t group_by_slot(const SourceModel& model, const RefinementIndex& index, std::string_view name) {
  const std::uint32_t group = index.slots[slot_of(index.slots, name, [&](std::uint32_t g) {
    return model.name_of(model.refinements[index.entries_by_name[index.group_begin[g]]]);
  })];
  return group == empty_slot ? no_group : group;
}

Status check_duplicate_refinements(const SourceModel& model, const RefinementIndex& index) {
  // A name defined again in the body of the function that defined it (bodies
  // differ in where their opening line begins): in its group, an entry of the
  // same body as the first entry of its body. Of all, the last in the table
  // is reported.
  const std::vector<Refinement>& refinements = model.refinements;
  std::uint32_t later = 0;
  std::uint32_t first = 0;
  bool repeated = false;
  for (std::size_t g = 0; g + 1 < index.group_begin.size(); ++g) {
    std::uint32_t body_first = index.entries_by_name[index.group_begin[g]];
    for (std::uint32_t k = index.group_begin[g] + 1; k < index.group_begin[g + 1]; ++k) {
      const std::uint32_t entry = index.entries_by_name[k];
      if (refinements[entry].function_begin != refinements[body_first].function_begin) {
        body_first = entry;
      } else if (!repeated || entry > later) {
        repeated = true;
        later = entry;
        first = body_first;
      }
    }
  }
  if (!repeated) return success();
  const Refinement& repeating = refinements[later];
  std::string message = "Refinement : '";
  message += model.name_of(repeating);
  message += "' (in lines " + std::to_string(line_number(model, repeating.body_begin)) + ", " +
             std::to_string(line_number(model, refinements[first].body_begin)) + ") multiply declared\n";
  return failure(std::move(message));
}

}  // namespace rfpp
