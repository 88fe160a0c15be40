#include "driver/run_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compile/compiler_outputs.h"

namespace rfpp {
namespace {

namespace fs = std::filesystem;

TEST(RunFiles, NamedOnceFromTheSourceName) {
  const RunFiles plain = name_run_files("sub/prog");
  EXPECT_EQ(plain.source, "sub/prog.rf");
  EXPECT_EQ(plain.generated, "sub/prog.cc");
  EXPECT_EQ(plain.capture, "sub/prog.err");
  EXPECT_EQ(plain.object, "sub/prog.o");
  const RunFiles with_extension = name_run_files("prog.rf");
  EXPECT_EQ(with_extension.source, "prog.rf");
  EXPECT_EQ(with_extension.generated, "prog.rf.cc");
  EXPECT_EQ(with_extension.capture, "prog.rf.err");
  EXPECT_EQ(with_extension.object, "prog.rf.o");
}

// What a failed run of `source_name` with `options` removes.
void remove_outputs(const std::string& source_name, const std::vector<std::string>& options) {
  const RunFiles files = name_run_files(source_name);
  remove_compiler_outputs(files, compiler_outputs(files.object, files.generated, options));
}

class RemovingOutputs : public testing::Test {
 protected:
  void SetUp() override {
    std::string name = (fs::temp_directory_path() / "rfpp-outputs-XXXXXX").string();
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    dir_ = name;
    previous_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }
  static void touch(const std::string& name) { std::ofstream(name) << "x"; }

  fs::path dir_;
  fs::path previous_;
};

TEST_F(RemovingOutputs, RemovesObjectsAndNamedOutput) {
  fs::create_directory("sub");
  touch("sub/prog.rf");
  touch("sub/prog.o");
  touch("prog.o");
  remove_outputs("sub/prog", {"-c"});
  EXPECT_FALSE(fs::exists("sub/prog.o"));
  EXPECT_FALSE(fs::exists("prog.o"));
  EXPECT_TRUE(fs::exists("sub/prog.rf"));

  touch("app");
  remove_outputs("sub/prog", {"-o", "app"});
  EXPECT_FALSE(fs::exists("app"));
}

TEST_F(RemovingOutputs, KeepsTheRunsOwnFilesAndDirectories) {
  for (const char* own : {"prog.rf", "prog.cc", "prog.err"}) touch(own);
  for (const char* output : {"prog.rf", "prog.cc", "prog.err", "./prog.cc"}) {
    remove_outputs("prog", {"-o", output});
  }
  // Another name for one of them, a hard or a symbolic link, is kept too.
  fs::create_hard_link("prog.cc", "hard");
  fs::create_symlink("prog.rf", "soft");
  remove_outputs("prog", {"-o", "hard"});
  remove_outputs("prog", {"-ohard"});
  remove_outputs("prog", {"-o", "soft"});
  for (const char* kept : {"prog.rf", "prog.cc", "prog.err", "hard", "soft"}) {
    EXPECT_TRUE(fs::exists(kept)) << kept;
  }
  fs::create_directory("out");
  touch("out/file");
  remove_outputs("prog", {"-o", "out"});
  EXPECT_TRUE(fs::exists("out/file"));
  fs::create_symlink("out", "out-link");
  remove_outputs("prog", {"-o", "out-link"});
  EXPECT_TRUE(fs::exists("out-link"));
}

TEST_F(RemovingOutputs, KeepsWhatIsNoRegularFile) {
  // "-o /dev/null" checks a program without keeping it; a pipe or a link to a
  // device is no file the compiler made either.
  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  fs::create_symlink("/dev/null", "null-link");
  // (The device itself stands for /dev/null through a link, which a faulty
  // removal would take instead of the device.)
  for (const char* output : {"pipe", "null-link"}) {
    remove_outputs("prog", {"-o", output});
    EXPECT_TRUE(fs::exists(fs::symlink_status(output))) << output;
  }
}

}  // namespace
}  // namespace rfpp
