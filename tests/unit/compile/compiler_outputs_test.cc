#include "compile/compiler_outputs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/text.h"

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
    EXPECT_EQ(compiler_outputs(c.source + ".o", with_extension(c.source, ".cc"), c.options), c.outputs)
        << c.source << " " << testing::PrintToString(c.options);
  }
}

}  // namespace
}  // namespace rfpp
