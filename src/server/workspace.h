#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace rfpp {

// What the language server reads of the files around a document: compile
// databases, the first line of a generated file, where links lead. Behind
// an interface so that the server's logic runs on a made-up file system in
// tests.
class Workspace {
 public:
  virtual ~Workspace() = default;
  // The first `limit` bytes of the regular file at `path`; nothing when it
  // is no regular file or cannot be read.
  virtual std::optional<std::string> read(const std::string& path, std::size_t limit) const = 0;
  // `path` with its links resolved and made absolute, as far as it exists.
  virtual std::string real_path(const std::string& path) const = 0;
  // Why the file at `path` may have been put there by someone else: it, or
  // its folder, is owned by a user other than this one and root, or is
  // writable by others; nothing when neither holds.
  virtual std::optional<std::string> foreign(const std::string& path) const = 0;
};

// The machine's own files.
class DiskWorkspace final : public Workspace {
 public:
  std::optional<std::string> read(const std::string& path, std::size_t limit) const override;
  std::string real_path(const std::string& path) const override;
  std::optional<std::string> foreign(const std::string& path) const override;
};

}  // namespace rfpp
