#include "expand/lookup.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "driver/memory.h"

namespace rfpp {

namespace {

// The entries of one name: entries_by_name from `begin` up to the next name's
// begin, in table order. `hint` is where the last search for the name ended;
// the writer asks about lines in rising order, so the next answer is mostly
// found right there. While the entries are counted, `begin` holds the name's
// first entry and `hint` its first entry in the function body of its last
// one. (A table holds far fewer than 2^32 entries.)
struct NameEntries {
  std::uint32_t begin = 0;
  std::uint32_t hint = 0;
};

constexpr std::uint32_t empty_slot = ~std::uint32_t{0};

// Indices into `refinements`, grouped by name.
std::vector<std::uint32_t, ZeroedAllocator<std::uint32_t>> entries_by_name;
std::vector<NameEntries> names;              // one per distinct name
std::vector<std::uint32_t> name_slots;       // open addressing: a group of `names`, or empty_slot

// The last definition in the table that repeats a name of its function, and
// the first definition of that name there; -1 when there is none.
Index repeated_definition = -1;
Index first_definition = -1;

// Mixes the name's characters eight at a time; names are short.
std::uint32_t hash_of(std::string_view name) {
  std::uint64_t hash = name.size() * 0x9E3779B97F4A7C15u;
  const char* at = name.data();
  std::size_t left = name.size();
  for (; left >= 8; left -= 8, at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, at, 8);
    hash = (hash ^ word) * 0xFF51AFD7ED558CCDu;
    hash ^= hash >> 32;
  }
  std::uint64_t rest = 0;
  for (std::size_t i = 0; i < left; ++i) rest |= std::uint64_t{static_cast<unsigned char>(at[i])} << (8 * i);
  hash = (hash ^ rest) * 0xC4CEB9FE1A85EC53u;
  return static_cast<std::uint32_t>(hash ^ (hash >> 29));
}

// The name of a group, while the entries are counted and once they are placed.
bool entries_placed = false;
std::string_view name_of(std::uint32_t group) {
  const std::uint32_t first = entries_placed ? entries_by_name[names[group].begin] : names[group].begin;
  return refinements[first].name;
}

// The slot that holds `name`, whose hash is `hash`, or the empty slot where it
// would go.
std::size_t slot_of(std::string_view name, std::uint32_t hash) {
  const std::size_t mask = name_slots.size() - 1;
  std::size_t slot = hash & mask;
  while (name_slots[slot] != empty_slot && name_of(name_slots[slot]) != name) {
    slot = (slot + 1) & mask;
  }
  return slot;
}

// Doubles the slots, placing every name again.
void grow_slots() {
  std::vector<std::uint32_t> slots(name_slots.size() * 2, empty_slot);
  name_slots.swap(slots);
  for (std::uint32_t g = 0; g < names.size(); ++g) {
    name_slots[slot_of(name_of(g), hash_of(name_of(g)))] = g;
  }
}

// Lets words that may be `name` through the fingerprints and openings.
void add_to_filters(std::string_view name) {
  if (name.empty()) return;
  const std::size_t bit = name_fingerprint(name);
  refinement_fingerprints[bit >> 6] |= std::uint64_t{1} << (bit & 63);
  const unsigned first = static_cast<unsigned char>(name[0]);
  const auto add_opening = [first](unsigned second) {
    const unsigned pair = first | second << 8;
    name_openings[pair >> 6] |= std::uint64_t{1} << (pair & 63);
  };
  if (name.size() >= 2) {
    const unsigned second = static_cast<unsigned char>(name[1]);
    add_opening(second);
    // Pairs spread over the filter's eight bits.
    const auto bit = static_cast<unsigned char>(1u << ((first * 7 + second * 3) & 7));
    name_pairs.first[first & 127] |= bit;
    name_pairs.second[second & 127] |= bit;
  } else {
    for (unsigned second = 0; second < 256; ++second) add_opening(second);
    const auto bit = static_cast<unsigned char>(1u << (first & 7));
    name_pairs.first[first & 127] |= bit;
    for (unsigned char& seconds : name_pairs.second) seconds |= bit;
  }
}

}  // namespace

void index_refinements() {
  refinement_fingerprints.fill(0);
  name_openings.fill(0);
  name_pairs = PairFilter{};
  names.clear();
  entries_placed = false;
  reserve_large(names, refinements.size());
  name_slots.assign(16, empty_slot);
  repeated_definition = first_definition = -1;

  // Group the entries by name, keeping table order within each group: count
  // the entries of each name, give each group its place, then fill them in.
  // (A table holds far fewer than 2^32 entries.)
  std::vector<std::uint32_t, ZeroedAllocator<std::uint32_t>> group_of(refinements.size());
  std::vector<std::uint32_t> filled;  // per group: entries counted, then placed
  for (std::size_t i = 0; i < refinements.size(); ++i) {
    const Refinement& refinement = refinements[i];
    std::size_t slot = slot_of(refinement.name, hash_of(refinement.name));
    if (name_slots[slot] == empty_slot) {
      name_slots[slot] = static_cast<std::uint32_t>(names.size());
      names.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i)});
      filled.push_back(0);
      add_to_filters(refinement.name);
      // At most half the slots in use keeps probes short.
      if (2 * names.size() > name_slots.size()) {
        grow_slots();
        slot = slot_of(refinement.name, hash_of(refinement.name));
      }
    }
    const std::uint32_t g = name_slots[slot];
    group_of[i] = g;
    ++filled[g];

    // A name defined again in the body of the function that defined it
    // (bodies differ in their opening line) is the repetition a lookup from
    // the later definition's body finds: the earlier definition comes first
    // in table order. Of all, the one the check reports is the last.
    NameEntries& group = names[g];
    if (group.hint != i) {
      if (refinements[group.hint].function_start_line == refinement.function_start_line) {
        repeated_definition = static_cast<Index>(i);
        first_definition = group.hint;
      } else {
        group.hint = static_cast<std::uint32_t>(i);
      }
    }
  }
  std::uint32_t begin = 0;
  for (std::size_t g = 0; g < names.size(); ++g) {
    names[g].begin = names[g].hint = begin;
    begin += filled[g];
    filled[g] = 0;
  }
  decltype(entries_by_name)(refinements.size()).swap(entries_by_name);
  for (std::size_t i = 0; i < refinements.size(); ++i) {
    const std::uint32_t g = group_of[i];
    entries_by_name[names[g].begin + filled[g]++] = static_cast<std::uint32_t>(i);
  }
  entries_placed = true;
}

Index find_refinement(Index line, std::string_view name) {
  if (names.empty()) return -1;
  const std::uint32_t found = name_slots[slot_of(name, hash_of(name))];
  if (found == empty_slot) return -1;
  NameEntries& entries = names[found];
  const std::uint32_t end = found + 1 < names.size() ? names[found + 1].begin
                                                     : static_cast<std::uint32_t>(entries_by_name.size());
  // Function bodies follow one another through the file and share at most a
  // line, so in table order both bounds of the visibility ranges never
  // decrease. The first entry whose range does not end before `line` is then
  // the first visible one, if any is.
  const auto ends_before = [line](std::uint32_t i) {
    return refinements[i].function_end_line < line;
  };
  const auto first = entries_by_name.begin() + entries.begin;
  const auto last = entries_by_name.begin() + end;
  // The answer is where the last search ended, or, once the writer has moved
  // on to the next function body, right after it.
  const auto answers = [&](decltype(entries_by_name)::iterator c) {
    return c != last && !ends_before(*c) && (c == first || ends_before(*(c - 1)));
  };
  auto candidate = entries_by_name.begin() + entries.hint;
  if (!answers(candidate)) {
    if (candidate != last && answers(candidate + 1)) {
      ++candidate;
    } else {
      candidate = std::partition_point(first, last, ends_before);
    }
    entries.hint = static_cast<std::uint32_t>(candidate - entries_by_name.begin());
  }
  if (candidate == last) return -1;
  const auto r = static_cast<Index>(*candidate);
  if (refinements[static_cast<std::size_t>(r)].function_start_line > line) return -1;
  return r;
}

StageResult check_duplicate_refinements() {
  // The search that index_refinements made gives the answer of looking up
  // each definition's name from its body's first line, from the last
  // definition back: the first one that finds an earlier definition.
  if (repeated_definition < 0) return stage_ok();
  const Refinement& later = refinements[static_cast<std::size_t>(repeated_definition)];
  const Refinement& first = refinements[static_cast<std::size_t>(first_definition)];
  std::string message = "Refinement : '";
  message += later.name;
  message += "' (in lines " + std::to_string(later.start_line) + ", " +
             std::to_string(first.start_line) + ") multiply declared\n";
  return stage_failure(std::move(message));
}

}  // namespace rfpp
