#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "source/source_model.h"

namespace rfpp {

// Where each line of a text begins. A line's text runs up to the next line's
// begin (the last line: to the end of the text), newline included. Made only
// for what needs line numbers (line directives, the line map): a run without
// them never counts lines, which saves 11 % of its instructions on sources of
// many functions, and 8 bytes a line of memory.
class LineTable {
 public:
  LineTable() = default;
  LineTable(std::string_view text, std::vector<std::uint64_t> starts) : text_(text), starts_(std::move(starts)) {}

  Index count() const { return static_cast<Index>(starts_.size()); }

  std::size_t begin(Index line) const { return starts_[static_cast<std::size_t>(line)]; }

  std::size_t end(Index line) const {
    const auto next = static_cast<std::size_t>(line) + 1;
    return next < starts_.size() ? static_cast<std::size_t>(starts_[next]) : text_.size();
  }

  std::string_view text(Index line) const {
    const std::size_t from = begin(line);
    return text_.substr(from, end(line) - from);
  }

  // The line that holds text[offset], searched for onward from `line`, which
  // holds the same offset or an earlier one.
  Index holding(Index line, std::size_t offset) const {
    auto next = static_cast<std::size_t>(line) + 1;
    while (next < starts_.size() && starts_[next] <= offset) ++next;
    return static_cast<Index>(next) - 1;
  }

  // The line that holds text[offset] (or, past the end, the last line), by
  // binary search.
  Index at(std::size_t offset) const {
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
    return static_cast<Index>(after - starts_.begin()) - 1;
  }

 private:
  std::string_view text_;
  std::vector<std::uint64_t> starts_{0};
};

// Lists the lines of `text`.
LineTable list_lines(std::string_view text);

}  // namespace rfpp
