#include "server/workspace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace rfpp {
namespace {

namespace fs = std::filesystem;

// The one test of the server's own files on the disk: what it reads, and
// that what is no regular file (a FIFO nobody writes, a device, a folder)
// is refused at once instead of holding the server.
TEST(DiskWorkspace, ReadsRegularFilesOnlyAndNoMoreThanAsked) {
  const fs::path folder = fs::temp_directory_path() / ("rfpp-workspace-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  std::ofstream(folder / "a.json") << "0123456789";
  ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
  fs::create_symlink(folder / "a.json", folder / "link.json");
  const DiskWorkspace workspace;
  EXPECT_EQ(workspace.read((folder / "a.json").string(), 4), "0123");
  EXPECT_EQ(workspace.read((folder / "a.json").string(), 100), "0123456789");
  EXPECT_EQ(workspace.read((folder / "link.json").string(), 100), "0123456789");
  EXPECT_EQ(workspace.read((folder / "fifo").string(), 100), std::nullopt);
  EXPECT_EQ(workspace.read("/dev/stdin", 100), std::nullopt);
  EXPECT_EQ(workspace.read(folder.string(), 100), std::nullopt);
  EXPECT_EQ(workspace.read((folder / "none").string(), 100), std::nullopt);
  EXPECT_EQ(workspace.real_path((folder / "link.json").string()), fs::canonical(folder / "a.json").string());

  // A file that someone else may have put there: in a folder, or itself,
  // writable by others (as the shared temporary folder is).
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(folder / "a.json", fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  EXPECT_EQ(workspace.foreign((folder / "a.json").string()), std::nullopt);
  fs::permissions(folder / "a.json", fs::perms::others_write, fs::perm_options::add);
  EXPECT_EQ(workspace.foreign((folder / "a.json").string()), (folder / "a.json").string() + " is writable by others");
  fs::permissions(folder / "a.json", fs::perms::others_write, fs::perm_options::remove);
  fs::permissions(folder, fs::perms::group_write, fs::perm_options::add);
  EXPECT_EQ(workspace.foreign((folder / "a.json").string()), folder.string() + " is writable by others");
  fs::remove_all(folder);
}

}  // namespace
}  // namespace rfpp
