/*
 * Runs tables of argument lists through read_command_line and checks either the failure message or
 * the compiler name, options and source name it returns. The words are told apart by position: the
 * last one is the source name, whatever it looks like, and a word after "-compiler" is the
 * compiler's name. A separate table checks asks_for_gnu_messages on the same raw arguments, since
 * its answer must hold even when parsing fails.
 */
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace rfpp {
namespace {

// Expected only for an empty argument list; once there is a word but no compiler, the other
// message is due.
const char* const usage = "usage : rfpp -complier <gcc_executbale> [options] <src>\n";
const char* const no_compiler = "Idiot, tell me what compiler to use !!!\n";

TEST(ReadCommandLine, GathersCompilerOptionsAndSource) {
  struct Case {
    std::vector<std::string> arguments;
    const char* failure;  // nullptr when the run goes on
    std::string compiler;
    std::vector<std::string> options;
    std::string source;
  };
  // "-compiler" takes the next word even when that is also the last, so {"-compiler", "gcc"} gives
  // gcc as both compiler and source. Standing last itself, it is only the source name. A repeated
  // "-compiler" replaces the earlier name, and an empty name still counts as given.
  const Case cases[] = {
      {{}, usage, "", {}, ""},
      {{"prog"}, no_compiler, "", {}, "prog"},
      {{"-compiler"}, no_compiler, "", {}, "-compiler"},
      {{"-compiler", "gcc"}, nullptr, "gcc", {}, "gcc"},
      {{"prog", "-compiler"}, no_compiler, "", {"prog"}, "-compiler"},
      {{"-compiler", "gcc", "prog", "-compiler"}, nullptr, "gcc", {"prog"}, "-compiler"},
      {{"-O2", "-compiler", "gcc", "-Wall", "prog"}, nullptr, "gcc", {"-O2", "-Wall"}, "prog"},
      {{"-compiler", "gcc", "-compiler", "g++", "prog"}, nullptr, "g++", {}, "prog"},
      {{"-compiler", "-compiler", "prog"}, nullptr, "-compiler", {}, "prog"},
      {{"-complier", "gcc", "prog"}, no_compiler, "", {"-complier", "gcc"}, "prog"},
      {{"-compiler", "", "", "prog"}, nullptr, "", {""}, "prog"},
      {{"-compiler", "g++", "-c", "prog.rf"}, nullptr, "g++", {"-c"}, "prog.rf"},
  };
  for (const Case& c : cases) {
    const Result<CommandLine> result = read_command_line(c.arguments);
    const CommandLine& line = result.value;
    const std::string label = testing::PrintToString(c.arguments);
    // In failing rows only the message is compared; their compiler, options and source columns are
    // not checked.
    if (c.failure != nullptr) {
      EXPECT_TRUE(result.failed()) << label;
      EXPECT_EQ(result.status.message, c.failure) << label;
      continue;
    }
    EXPECT_FALSE(result.failed()) << label;
    EXPECT_EQ(line.compiler_name, c.compiler) << label;
    EXPECT_EQ(line.compiler_options, c.options) << label;
    EXPECT_EQ(line.source_name, c.source) << label;
  }
}

TEST(ReadCommandLine, TakesWordsOfAnyLength) {
  const std::string long_word(10000, 'x');
  // The three equal words can be told apart only by where they stand.
  const Result<CommandLine> result = read_command_line({"-compiler", long_word, long_word, long_word});
  ASSERT_FALSE(result.failed());
  const CommandLine& line = result.value;
  EXPECT_EQ(line.compiler_name, long_word);
  EXPECT_EQ(line.compiler_options, std::vector<std::string>{long_word});
  EXPECT_EQ(line.source_name, long_word);
}

}  // namespace
}  // namespace rfpp

namespace rfpp {
namespace {

// --gnu-messages is rfpp's own wherever it stands before the source name,
// and is asked for also when the command line then fails.
TEST(ReadCommandLine, GnuMessages) {
  struct Case {
    std::vector<std::string> arguments;
    bool gnu;
  };
  const Case cases[] = {
      {{"--gnu-messages", "-compiler", "g++", "prog"}, true},
      {{"-compiler", "g++", "--gnu-messages", "prog"}, true},
      {{"--gnu-messages", "prog"}, true},                // fails: no compiler
      {{"-compiler", "--gnu-messages", "prog"}, false},  // the compiler's name
      {{"-compiler", "g++", "--gnu-messages"}, false},   // the source's name
  };
  for (const Case& c : cases) {
    const std::string label = testing::PrintToString(c.arguments);
    EXPECT_EQ(asks_for_gnu_messages(c.arguments), c.gnu) << label;
    const Result<CommandLine> result = read_command_line(c.arguments);
    // The row without a compiler stops here, so only asks_for_gnu_messages is checked for it.
    if (!result.failed()) {
      EXPECT_EQ(result.value.gnu_messages, c.gnu) << label;
      // The word must not be passed on as a compiler option, even where "-Wall" would be one,
      // between "g++" and "prog".
      EXPECT_EQ(
          std::count(result.value.compiler_options.begin(), result.value.compiler_options.end(), "--gnu-messages"), 0)
          << label;
    }
  }
}

}  // namespace
}  // namespace rfpp
