#include "compile/compiler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rfpp {
namespace {

TEST(BuildCompilerCommand, OrdinaryNamesGiveThePlainCommandLine) {
  EXPECT_EQ(build_compiler_command("gcc", "prog", {"-c", "-O2"}),
            "gcc prog.cc -c -O2  1> prog.err 2>&1");
  EXPECT_EQ(build_compiler_command("gcc", "prog", {}), "gcc prog.cc  1> prog.err 2>&1");
  EXPECT_EQ(build_compiler_command("g++", "dir/prog.rf", {"-I/usr/include", "-DX=1,2@%^+:"}),
            "g++ dir/prog.rf.cc -I/usr/include -DX=1,2@%^+:  1> dir/prog.rf.err 2>&1");
}

TEST(BuildCompilerCommand, FileNamesAlreadyEndingInTheirExtensionAreNotExtendedTwice) {
  EXPECT_EQ(build_compiler_command("cc", "prog.cc", {}), "cc prog.cc  1> prog.cc.err 2>&1");
  EXPECT_EQ(build_compiler_command("cc", "prog.err", {}), "cc prog.err.cc  1> prog.err 2>&1");
}

TEST(BuildCompilerCommand, TheCompilerWordGoesInAsWritten) {
  EXPECT_EQ(build_compiler_command("ccache g++", "p", {}), "ccache g++ p.cc  1> p.err 2>&1");
}

TEST(BuildCompilerCommand, QuotesEveryOtherWordThatNeedsIt) {
  EXPECT_EQ(build_compiler_command("g++", "my $prog", {"-DA=\"x y\"", "", "it's", "`id`;"}),
            "g++ 'my $prog.cc' '-DA=\"x y\"' '' 'it'\\''s' '`id`;'  1> 'my $prog.err' 2>&1");
  EXPECT_EQ(build_compiler_command("g++", "-x", {}), "g++ ./-x.cc  1> -x.err 2>&1");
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
