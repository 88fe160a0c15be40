#include "compile/compiler_outputs.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace rfpp {
namespace {

TEST(CompilerOutputs, WhatTheCompilerWasAskedToWrite) {
  struct Case {
    std::string source;
    std::vector<std::string> options;
    std::vector<std::string> outputs;
  };
  const Case cases[] = {
      {"prog", {}, {"prog.o"}},
      {"prog", {"-O2", "-Wall"}, {"prog.o"}},
      {"prog", {"-o", "prog"}, {"prog.o", "prog"}},
      {"prog", {"-oprog"}, {"prog.o", "prog"}},
      {"prog", {"-o", "a", "-o", "b"}, {"prog.o", "b"}},
      {"prog", {"-o", "a", "-ob"}, {"prog.o", "b"}},
      {"prog", {"-c", "-o", "build/prog.o"}, {"prog.o", "build/prog.o"}},
      {"prog", {"-o"}, {"prog.o"}},  // "-o" and no word after it among the options
      // -c without -o: the object lands in the current directory.
      {"prog", {"-c"}, {"prog.o", "prog.o"}},
      {"sub/dir/prog", {"-c"}, {"sub/dir/prog.o", "prog.o"}},
      {"prog.rf", {"-c"}, {"prog.rf.o", "prog.rf.o"}},
      {"sub/prog.rf", {"-c"}, {"sub/prog.rf.o", "prog.rf.o"}},
      {"prog.cc", {"-c"}, {"prog.cc.o", "prog.o"}},
      // Words that only look like the options.
      {"prog", {"-cc", "-O"}, {"prog.o"}},
      {"prog", {"--output=x"}, {"prog.o"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compiler_outputs(c.source, c.options), c.outputs)
        << c.source << " " << testing::PrintToString(c.options);
  }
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
  remove_compiler_outputs("sub/prog", {"-c"});
  EXPECT_FALSE(fs::exists("sub/prog.o"));
  EXPECT_FALSE(fs::exists("prog.o"));
  EXPECT_TRUE(fs::exists("sub/prog.rf"));

  touch("app");
  remove_compiler_outputs("sub/prog", {"-o", "app"});
  EXPECT_FALSE(fs::exists("app"));
}

TEST_F(RemovingOutputs, KeepsTheRunsOwnFilesAndDirectories) {
  for (const char* own : {"prog.rf", "prog.cc", "prog.err"}) touch(own);
  for (const char* output : {"prog.rf", "prog.cc", "prog.err", "./prog.cc"}) {
    remove_compiler_outputs("prog", {"-o", output});
  }
  // Another name for one of them, a hard or a symbolic link, is kept too.
  fs::create_hard_link("prog.cc", "hard");
  fs::create_symlink("prog.rf", "soft");
  remove_compiler_outputs("prog", {"-o", "hard"});
  remove_compiler_outputs("prog", {"-ohard"});
  remove_compiler_outputs("prog", {"-o", "soft"});
  for (const char* kept : {"prog.rf", "prog.cc", "prog.err", "hard", "soft"}) {
    EXPECT_TRUE(fs::exists(kept)) << kept;
  }
  fs::create_directory("out");
  touch("out/file");
  remove_compiler_outputs("prog", {"-o", "out"});
  EXPECT_TRUE(fs::exists("out/file"));
  fs::create_symlink("out", "out-link");
  remove_compiler_outputs("prog", {"-o", "out-link"});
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
    remove_compiler_outputs("prog", {"-o", output});
    EXPECT_TRUE(fs::exists(fs::symlink_status(output))) << output;
  }
}

}  // namespace
}  // namespace rfpp
