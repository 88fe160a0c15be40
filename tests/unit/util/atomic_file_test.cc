/*
 * Drives a pending file through open, write, and commit or discard in a real directory, once for
 * each of the two PendingFile kinds. The tests write through the file's descriptor and then judge
 * the outcome from outside, by the target's content and by the names left in the directory. That
 * listing is what shows a forgotten temporary, so every test gets a fresh directory from SetUp,
 * and TearDown removes it. The last test needs a child process, because there a signal has to end
 * the process that holds the file.
 */
#include "util/atomic_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace rfpp {
namespace {

class AtomicFileTest : public testing::TestWithParam<PendingFile> {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X's in place, so the template must be a mutable string, and dir_
    // can take the name only after the call.
    std::string name = (fs::temp_directory_path() / "rfpp-atomic-XXXXXX").string();
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    dir_ = name;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
    return names;
  }
  static std::string content(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static void write_all(const AtomicFile& file, const std::string& text) {
    // A short write fails here too. The assertion returns from this helper alone, so the calling
    // test still runs on to its own checks.
    ASSERT_EQ(::write(file.descriptor, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }

  fs::path dir_;
};

TEST_P(AtomicFileTest, CommitReplacesTheTargetAndLeavesNothingElse) {
  const fs::path target = dir_ / "prog.cc";
  // The stream is a temporary and closes at the end of this statement, so "old" is in the file
  // before the pending one is opened.
  std::ofstream(target) << "old";
  AtomicFile file;
  ASSERT_TRUE(open_atomic_file(file, target.string(), GetParam()));
  write_all(file, "new text");
  EXPECT_EQ(content(target), "old");  // unseen until complete
  ASSERT_TRUE(commit_atomic_file(file));
  EXPECT_EQ(content(target), "new text");
  EXPECT_EQ(entries(), std::vector<std::string>{"prog.cc"});
}

TEST_P(AtomicFileTest, DiscardAndDestructionKeepTheOldTarget) {
  const fs::path target = dir_ / "prog.cc";
  std::ofstream(target) << "old";
  {
    AtomicFile file;
    ASSERT_TRUE(open_atomic_file(file, target.string(), GetParam()));
    write_all(file, "half");
    discard_atomic_file(file);
  }
  {
    AtomicFile dropped;  // as when an exception passes
    ASSERT_TRUE(open_atomic_file(dropped, target.string(), GetParam()));
    write_all(dropped, "half");
  }
  EXPECT_EQ(content(target), "old");
  EXPECT_EQ(entries(), std::vector<std::string>{"prog.cc"});
}

TEST_P(AtomicFileTest, TargetWithTheLongestNameAFileMayHave) {
  // 255 bytes is the usual limit for one name on Linux, so a temporary named by adding to the
  // target's name could not be created here.
  const fs::path target = dir_ / std::string(255, 'a');
  AtomicFile file;
  ASSERT_TRUE(open_atomic_file(file, target.string(), GetParam()));
  write_all(file, "x");
  ASSERT_TRUE(commit_atomic_file(file));
  EXPECT_EQ(content(target), "x");
}

TEST_P(AtomicFileTest, MissingDirectoryFailsAndLeavesNothing) {
  AtomicFile file;
  EXPECT_FALSE(open_atomic_file(file, (dir_ / "absent" / "prog.cc").string(), GetParam()));
  EXPECT_TRUE(entries().empty());
}

// A user's interrupt while the file is pending ends the process once the
// pending file is gone: renamed into place or removed, never left behind.
TEST_P(AtomicFileTest, InterruptWhilePendingLeavesNoTemporary) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    for (const bool commit : {true, false}) {
      const fs::path target = dir_ / "prog.cc";
      // A commit in an earlier round leaves prog.cc behind, which would spoil the listing of a
      // round that expects none.
      fs::remove(target);
      const pid_t child = fork();
      // The child leaves through _exit, so it never returns into the test framework or removes the
      // parent's directory. Any exit code, 2 for a failed step or 0 for outliving the signal,
      // makes WIFSIGNALED false in the parent.
      if (child == 0) {
        AtomicFile file;
        if (!open_atomic_file(file, target.string(), GetParam())) _exit(2);
        if (::write(file.descriptor, "part", 4) != 4) _exit(2);
        ::kill(::getpid(), signal_number);
        // Reached only while the signal is held back, which is why a committed target reads "part
        // rest" and not "part".
        if (::write(file.descriptor, " rest", 5) != 5) _exit(2);
        if (commit) {
          commit_atomic_file(file);
        } else {
          discard_atomic_file(file);
        }
        _exit(0);
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFSIGNALED(status)) << signal_number;
      EXPECT_EQ(WTERMSIG(status), signal_number);
      // An unnamed file vanishes with the process; a named one holds the
      // signal back until it is renamed or removed.
      const bool renamed = commit && GetParam() == PendingFile::named;
      const std::vector<std::string> expected =
          renamed ? std::vector<std::string>{"prog.cc"} : std::vector<std::string>{};
      EXPECT_EQ(entries(), expected) << signal_number << " " << commit;
      if (renamed) {
        EXPECT_EQ(content(target), "part rest");
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, AtomicFileTest, testing::Values(PendingFile::unnamed_when_possible, PendingFile::named),
                         [](const testing::TestParamInfo<PendingFile>& info) {
                           return info.param == PendingFile::named ? "Named" : "Unnamed";
                         });

}  // namespace
}  // namespace rfpp
