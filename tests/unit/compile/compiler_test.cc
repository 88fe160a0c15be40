/*
 * Pins the exact shell command that build_compiler_command joins from compiler, generated file,
 * error file and options, and the quoting that shell_quote gives one word. Commands are compared
 * as whole strings, so word order, the two blanks before the redirection and the sending of both
 * output streams to the error file all count.
 */
#include "compile/compiler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rfpp {
namespace {

TEST(BuildCompilerCommand, OrdinaryNamesGiveThePlainCommandLine) {
  EXPECT_EQ(build_compiler_command("gcc", "prog.cc", "prog.err", {"-c", "-O2"}),
            "gcc prog.cc -c -O2  1> prog.err 2>&1");
  EXPECT_EQ(build_compiler_command("gcc", "prog.cc", "prog.err", {}), "gcc prog.cc  1> prog.err 2>&1");
  EXPECT_EQ(build_compiler_command("g++", "dir/prog.rf.cc", "dir/prog.rf.err", {"-I/usr/include", "-DX=1,2@%^+:"}),
            "g++ dir/prog.rf.cc -I/usr/include -DX=1,2@%^+:  1> dir/prog.rf.err 2>&1");
}

TEST(BuildCompilerCommand, TheCompilerWordGoesInAsWritten) {
  EXPECT_EQ(build_compiler_command("ccache g++", "p.cc", "p.err", {}), "ccache g++ p.cc  1> p.err 2>&1");
}

// A quote inside a word closes the quoting, adds an escaped quote and reopens it: it's becomes
// 'it'\''s'. An empty option stays as '', or the word would vanish from the command.
TEST(BuildCompilerCommand, QuotesEveryOtherWordThatNeedsIt) {
  EXPECT_EQ(build_compiler_command("g++", "my $prog.cc", "my $prog.err", {"-DA=\"x y\"", "", "it's", "`id`;"}),
            "g++ 'my $prog.cc' '-DA=\"x y\"' '' 'it'\\''s' '`id`;'  1> 'my $prog.err' 2>&1");
  // A generated file whose name begins with '-' would be read as an option.
  EXPECT_EQ(build_compiler_command("g++", "-x.cc", "-x.err", {}), "g++ ./-x.cc  1> -x.err 2>&1");
}

TEST(ShellQuote, QuotesExactlyTheWordsThatNeedIt) {
  struct Case {
    const char* word;
    const char* quoted;
  };
  const Case cases[] = {
      {"plain-word_1.cc", "plain-word_1.cc"},
      {"", "''"},
      {"a b", "'a b'"},
      {"a'b", "'a'\\''b'"},
      {"$HOME", "'$HOME'"},
      {"a;b", "'a;b'"},
      {"*", "'*'"},
      {"~", "'~'"},
      {"a\nb", "'a\nb'"},
  };
  for (const Case& c : cases) EXPECT_EQ(shell_quote(c.word), c.quoted) << c.word;
}

}  // namespace
}  // namespace rfpp
