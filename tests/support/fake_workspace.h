#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "server/workspace.h"

namespace rfpp {

// Files held in memory, by absolute path; links as a map from a path to the
// path it leads to.
class FakeWorkspace final : public Workspace {
 public:
  std::optional<std::string> read(const std::string& path, std::size_t limit) const override {
    const auto found = files.find(real_path(path));
    if (found == files.end()) return std::nullopt;
    return found->second.substr(0, limit);
  }
  std::string real_path(const std::string& path) const override {
    std::string normal = std::filesystem::path(path).lexically_normal().string();
    const auto link = links.find(normal);
    return link == links.end() ? normal : link->second;
  }

  std::optional<std::string> foreign(const std::string& path) const override {
    const auto found = foreign_files.find(real_path(path));
    if (found == foreign_files.end()) return std::nullopt;
    return found->second;
  }

  std::map<std::string, std::string> files;
  // Files put there by someone else, and why they count so.
  std::map<std::string, std::string> foreign_files;
  std::map<std::string, std::string> links;
};

}  // namespace rfpp
