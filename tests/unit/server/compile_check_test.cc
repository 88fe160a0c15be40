/*
 * Follows a compile command to the problems shown in a .rf file. The command is split into words
 * or found in a compile database and turned into a syntax check of the translation; the compiler's
 * output is then read back as offsets into the source. How a compiler counts columns is settled
 * with the command and needed again for its output.
 */
#include "server/compile_check.h"

#include "support/fake_workspace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace rfpp {
namespace {

namespace fs = std::filesystem;

using Words = std::vector<std::string>;

TEST(CompileCheck, SplitsCommandsAsAShellDoes) {
  struct Case {
    const char* command;
    Words words;
  };
  // Single quotes keep the double quotes inside them; within double quotes a backslash goes away
  // before a quote but stays before n. An empty command gives no words, not one empty word.
  const Case cases[] = {
      {"g++  -c x.cc", {"g++", "-c", "x.cc"}},
      {"g++ -DNAME='\"a b\"' x.cc", {"g++", "-DNAME=\"a b\"", "x.cc"}},
      {"g++ \"-I my dir\" a\\ b.cc", {"g++", "-I my dir", "a b.cc"}},
      {"cc \"\\\"q\\\" \\n\"", {"cc", "\"q\" \\n"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_command(c.command), c.words) << c.command;
}

TEST(CompileCheck, AnEntryBecomesACheckThatWritesNothing) {
  const CompileCommand command = checking_command(
      FakeWorkspace{},
      {"/usr/bin/clang++", "-std=c++17", "-Iinc", "-o", "x.o", "-c", "gen/prog.cc", "-MD", "-MF", "prog.d", "-Wall"},
      "/build", "gen/prog.cc", "/src/prog.rf");
  // What writes files is gone, with its operands: -o, -c and the -MD, -MF group. So is
  // gen/prog.cc, but its folder, resolved from /build, comes back as an -iquote behind that of the
  // source.
  EXPECT_EQ(command.arguments, (Words{"/usr/bin/clang++", "-std=c++17", "-Iinc", "-Wall", "-iquote", "/src", "-iquote",
                                      "/build/gen", "-fsyntax-only", ""}));
  EXPECT_EQ(command.file_argument, command.arguments.size() - 1);
  EXPECT_EQ(command.directory, "/build");
  // clang++ counts columns in bytes and g++ does not, so the unit depends on the compiler named in
  // the command.
  EXPECT_TRUE(command.unit.bytes);
  EXPECT_FALSE(checking_command(FakeWorkspace{}, {"g++", "-c", "p.cc"}, "/b", "p.cc", "/s/p.rf").unit.bytes);
}

TEST(CompileCheck, ProblemsAreTheCompilersLinesAboutTheSource) {
  const std::string text = "int main()\n{\n\tint n = \"x\";\n}\n";
  // Three of these six lines are reported; the include trace, the header's error and the note are
  // not.
  const std::string output =
      "In file included from /s/p.rf:1:\n"
      "/usr/include/x.h:3:1: error: in a header\n"
      "/s/p.rf:3:17: error: invalid conversion\n"
      "/s/p.rf:3:17: note: a note\n"
      "/s/p.rf:4:1: warning: something\n"
      "/s/p.rf:4: error: no column\n";
  const ColumnUnit display{};
  const std::vector<Problem> problems = compiler_problems(output, true, "/s/p.rf", text, display);
  ASSERT_EQ(problems.size(), 3u);
  // g++ counts the tab to column 9: column 17 is the quote.
  EXPECT_EQ(problems[0].begin, text.find('"'));
  EXPECT_EQ(problems[0].message, "invalid conversion");
  EXPECT_EQ(problems[1].severity, Problem::Severity::warning);
  EXPECT_EQ(problems[1].begin, text.rfind('}'));
  EXPECT_EQ(problems[2].begin, text.rfind('}'));
  // clang++ counts bytes: column 10 is the quote.
  const ColumnUnit bytes{true, 8};
  EXPECT_EQ(compiler_problems("/s/p.rf:3:10: error: e\n", true, "/s/p.rf", text, bytes)[0].begin, text.find('"'));
  // Colours a compiler was told to print are no hindrance.
  const std::vector<Problem> coloured = compiler_problems(
      "\x1b[01m\x1b[K/s/p.rf:3:10:\x1b[m\x1b[K \x1b[01;31m\x1b[Kerror: \x1b[m\x1b[Ke\n", true, "/s/p.rf", text, bytes);
  // The escape sequences stand between the place and "error:", so they must go before the line is
  // matched and must not stay in the message.
  ASSERT_EQ(coloured.size(), 1u);
  EXPECT_EQ(coloured[0].begin, text.find('"'));
  EXPECT_EQ(coloured[0].message, "e");
  // A failure that names no line is said at the start.
  const std::vector<Problem> failed = compiler_problems("cc: error: bad option\n", true, "/s/p.rf", text, display);
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].message, "the check failed: cc: error: bad option");
  EXPECT_TRUE(compiler_problems("cc: note\n", false, "/s/p.rf", text, display).empty());
  // A body expanded at two uses gives its error twice: it is said once.
  EXPECT_EQ(
      compiler_problems("/s/p.rf:3:17: error: e\n/s/p.rf:3:17: error: e\n", true, "/s/p.rf", text, display).size(), 1u);
}

class CompileDatabase : public testing::Test {
 protected:
  void SetUp() override {
    workspace.files[root + "/src/prog.rf"] = "int main()\n{\n}\n";
    workspace.files[root + "/src/other.rf"] = "int main()\n{\n}\n";
  }

  // The database names the generated file alone; what leads back to the .rf file is the #line
  // directive in it.
  void write_database(const std::string& directive_name) {
    workspace.files[root + "/build/gen/prog.cc"] = "#line 1 \"" + directive_name + "\"\nint main()\n";
    workspace.files[root + "/build/compile_commands.json"] =
        "[{\"directory\": \"" + root + "/build\", \"command\": \"g++ -std=c++20 -o prog.o -c gen/prog.cc\", " +
        "\"file\": \"gen/prog.cc\"}]";
  }

  const std::string root = "/home/u/project";
  FakeWorkspace workspace;
};

TEST_F(CompileDatabase, FindsTheEntryWhoseFileTranslatesTheSource) {
  // The relative name is resolved from the entry's directory: ../src/prog.rf seen from /build is
  // /src/prog.rf, both under root.
  for (const std::string& name : {root + "/src/prog.rf", std::string("../src/prog.rf")}) {
    write_database(name);
    const CompileCommand command = compile_command_for(workspace, root + "/src/prog.rf", {});
    EXPECT_EQ(command.directory, root + "/build") << name;
    ASSERT_FALSE(command.arguments.empty());
    // The fallback command has -fsyntax-only in this place, so the flag shows that the entry was
    // used.
    EXPECT_EQ(command.arguments[1], "-std=c++20") << name;
  }
}

TEST_F(CompileDatabase, OneThatSomeoneElseMayHavePutThereIsNotUsed) {
  write_database(root + "/src/prog.rf");
  workspace.foreign_files[root + "/build/compile_commands.json"] = root + "/build is writable by others";
  const CompileCommand command = compile_command_for(workspace, root + "/src/prog.rf", {"g++"});
  EXPECT_EQ(command.arguments.front(), "g++");
  // The refusal comes along with a usable command, as a message with the file and the workspace's
  // reason.
  EXPECT_EQ(command.refused,
            "rfpp: " + root + "/build/compile_commands.json is not used: " + root + "/build is writable by others");
}

TEST_F(CompileDatabase, FallsBackToTheGivenCommand) {
  write_database(root + "/src/prog.rf");
  const std::string other = root + "/src/other.rf";
  // No #line directive names other.rf, so the entry does not fit it.
  EXPECT_EQ(compile_command_for(workspace, other, {}).arguments,
            (Words{"c++", "-fsyntax-only", "-I", root + "/src", ""}));
  const CompileCommand given = compile_command_for(workspace, other, {"clang++", "-std=c++17"});
  EXPECT_EQ(given.arguments.front(), "clang++");
  EXPECT_TRUE(given.unit.bytes);
}

}  // namespace
}  // namespace rfpp
