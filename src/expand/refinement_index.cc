#include "expand/refinement_index.h"

#include <algorithm>
#include <memory>
#include <string>

#include "source/messages.h"
#include "util/char_classes.h"

namespace rfpp {

RefinementIndex::RefinementIndex(const SourceModel& model) : model_(&model) {
  const std::vector<Refinement>& refinements = model.refinements;
  // Group the entries by name, keeping table order within each group: find
  // each entry's group, count the entries of each, give each group its
  // place, then fill them in.
  std::vector<std::uint32_t> group_first;  // per group: its first entry
  // Per entry: its group, set for every entry in the first pass.
  const auto group_of = std::make_unique_for_overwrite<std::uint32_t[]>(refinements.size());
  const auto name_of = [&](std::uint32_t group) { return model.name_of(refinements[group_first[group]]); };
  prefix_groups_.assign(fingerprint_count, no_group);
  prefix_names_ = std::make_unique_for_overwrite<NameInText[]>(fingerprint_count);
  for (std::size_t i = 0; i < refinements.size(); ++i) {
    const std::string_view name = model.name_of(refinements[i]);
    // A name is most often that of the one group whose name begins as it
    // does; else it is looked for by its hash, or it is new.
    const std::size_t fingerprint =
        name.empty() ? 0
                     : prefix_fingerprint(static_cast<unsigned char>(name[0]),
                                          name.size() >= 2 ? static_cast<unsigned char>(name[1]) : 0);
    const std::uint32_t by_prefix = name.empty() ? several_groups : prefix_groups_[fingerprint];
    if (by_prefix != several_groups && by_prefix != no_group &&
        same_name({prefix_names_[fingerprint].data, prefix_names_[fingerprint].size}, name)) {
      group_of[i] = by_prefix;
      continue;
    }
    const auto groups = static_cast<std::uint32_t>(group_first.size());
    group_first.push_back(static_cast<std::uint32_t>(i));
    const std::uint32_t group = names_.find_or_add(name, name_of);
    if (group == groups) {
      add_to_filters(name, group);
    } else {
      group_first.pop_back();
    }
    group_of[i] = group;
  }
  const std::size_t groups = group_first.size();
  group_begin_.assign(groups + 1, 0);
  for (std::size_t i = 0; i < refinements.size(); ++i) ++group_begin_[group_of[i] + 1];
  for (std::size_t g = 0; g < groups; ++g) group_begin_[g + 1] += group_begin_[g];
  // Per group: where its next entry goes.
  std::vector<std::uint32_t> next(group_begin_.begin(), group_begin_.end() - 1);
  entries_by_name_ = std::make_unique_for_overwrite<std::uint32_t[]>(refinements.size());
  for (std::size_t i = 0; i < refinements.size(); ++i) {
    entries_by_name_[next[group_of[i]]++] = static_cast<std::uint32_t>(i);
  }
}

// Lets words that may be `name`, the name of the new group `group`, through
// the filters.
void RefinementIndex::add_to_filters(std::string_view name, std::uint32_t group) {
  // A name with a character that is not an identifier character is no word.
  if (name.empty() || std::find_if_not(name.begin(), name.end(), is_identifier_char) != name.end()) return;
  const std::size_t fingerprint = prefix_fingerprint(static_cast<unsigned char>(name[0]),
                                                     name.size() >= 2 ? static_cast<unsigned char>(name[1]) : 0);
  std::uint32_t& by_prefix = prefix_groups_[fingerprint];
  by_prefix = by_prefix == no_group ? group : several_groups;
  prefix_names_[fingerprint] = {name.data(), name.size()};
  first_char_set_[static_cast<unsigned char>(name[0])] = true;
  if (first_char_count_ <= 4 &&
      std::find(first_chars_, first_chars_ + first_char_count_, name[0]) == first_chars_ + first_char_count_) {
    if (first_char_count_ < 4) first_chars_[first_char_count_] = name[0];
    ++first_char_count_;
  }
}

std::uint32_t RefinementIndex::group_named(std::string_view name) const {
  const std::uint32_t group = names_.find(name, [this](std::uint32_t g) { return group_name(g); });
  return group == NameTable::none ? no_group : group;
}

std::uint32_t RefinementIndex::first_not_ending_before(std::uint32_t group, std::size_t at) const {
  const std::vector<Refinement>& refinements = model_->refinements;
  const std::uint32_t* const entries = entries_by_name_.get();
  return static_cast<std::uint32_t>(
      std::partition_point(entries + group_begin_[group], entries + group_begin_[group + 1],
                           [&refinements, at](std::uint32_t i) { return refinements[i].function_end < at; }) -
      entries);
}

Index RefinementIndex::named_at(std::string_view name, std::size_t at) const {
  const std::uint32_t group = group_named(name);
  if (group == no_group) return -1;
  const std::uint32_t k = first_not_ending_before(group, at);
  if (k == group_begin_[group + 1]) return -1;
  const Index r = entries_by_name_[k];
  return model_->refinements[static_cast<std::size_t>(r)].function_begin > at ? -1 : r;
}

Index RefinementIndex::use_at(std::size_t at) const {
  const std::string_view text = model_->text;
  if (at >= text.size() || !is_identifier_char(text[at]) || model_->is_masked(at)) return -1;
  if (at > 0 && is_identifier_char(text[at - 1])) return -1;
  if (model_->bodies == FunctionBodies::cxx && is_member_name(text, at)) return -1;
  // A definition's own name is no use.
  const std::vector<Refinement>& refinements = model_->refinements;
  const auto after = std::partition_point(refinements.begin(), refinements.end(),
                                          [at](const Refinement& r) { return r.header_begin <= at; });
  if (after != refinements.begin() && at < (after - 1)->name_begin + (after - 1)->name_size) return -1;
  return named_at(slice(text, at, identifier_end(text, at + 1, text.size())), at);
}

Status RefinementIndex::check_duplicates() const {
  // A name defined again in the body of the function that defined it (bodies
  // differ in where their opening line begins): in its group, an entry of the
  // same body as the first entry of its body. Of all, the last in the table
  // is reported.
  const std::vector<Refinement>& refinements = model_->refinements;
  std::uint32_t later = 0;
  std::uint32_t first = 0;
  bool repeated = false;
  for (std::size_t g = 0; g + 1 < group_begin_.size(); ++g) {
    std::uint32_t body_first = entries_by_name_[group_begin_[g]];
    for (std::uint32_t k = group_begin_[g] + 1; k < group_begin_[g + 1]; ++k) {
      const std::uint32_t entry = entries_by_name_[k];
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
  const std::string name(model_->name_of(refinements[later]));
  return pointing_at(refinement_defined_twice(name, line_number(*model_, refinements[later].body_begin),
                                              line_number(*model_, refinements[first].body_begin)),
                     *model_, refinements[later].header_begin,
                     "refinement '" + name + "' is defined twice in one function body", refinements[first].header_begin,
                     "its first definition");
}

}  // namespace rfpp
