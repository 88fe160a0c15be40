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
  fs::remove_all(folder);
}

}  // namespace
}  // namespace rfpp
