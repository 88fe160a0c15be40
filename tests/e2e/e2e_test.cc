// Runs the rfpp binary on every case under the cases directory.
//
// A case is a directory. Its file `case.test` says how the case runs and what
// it expects, one directive a line ('#' starts a comment):
//
//   run: <arguments>        the words after "rfpp"; 'single quotes' group words
//   wrapper: <words>        a command that runs rfpp: these words come before
//                           the rfpp binary on its command line
//   sanitized: skip         the case is skipped in a sanitizer build (for
//                           limits that the sanitizers' own memory would break)
//   status: <n>             the expected exit status
//   compilers: <c> ...      run once per compiler, with {cxx} replaced by it
//   setup: <command>        a shell command run in the work directory first
//   after: <command>        a shell command run afterwards; its standard output
//                           must equal the file expect.after
//                           (both kinds of command find rfpp in $RFPP)
//   absent: <file>          the file must not exist after the run
//   stdout-has: <text>      standard output must contain the text; with this
//                           directive expect.stdout is not compared
//   stdout-lacks: <text>    standard output must not contain the text
//
// Every other file of the case is copied into a fresh work directory where rfpp
// runs. After the run, standard output must equal expect.stdout (empty when
// the file is missing), standard error must be empty, and each file
// expect.<name> must equal the file <name> of the work directory byte for byte.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_case_stamp.h"  // changes with the case files, so that their tests are listed anew

namespace fs = std::filesystem;

namespace {

struct Case {
  std::string name;       // the case directory's name
  std::string compiler;   // replaces {cxx}; empty when the case names none
};

struct Directives {
  std::string run;
  std::vector<std::string> wrapper;
  bool skip_when_sanitized = false;
  int status = 0;
  std::vector<std::string> compilers;
  std::vector<std::string> setup;
  std::vector<std::string> after;
  std::vector<std::string> absent;
  std::vector<std::string> stdout_has;
  std::vector<std::string> stdout_lacks;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::string trim(const std::string& text) {
  const auto begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return {};
  const auto end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

std::vector<std::string> split_words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  bool quoted = false;
  for (const char c : text) {
    if (quoted) {
      if (c == '\'') {
        quoted = false;
      } else {
        word += c;
      }
    } else if (c == '\'') {
      quoted = true;
      in_word = true;
    } else if (c == ' ' || c == '\t') {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

std::string substitute(std::string text, const std::string& compiler) {
  for (std::size_t at; (at = text.find("{cxx}")) != std::string::npos;) {
    text.replace(at, 5, compiler);
  }
  return text;
}

Directives read_directives(const fs::path& file) {
  Directives d;
  std::istringstream in(read_file(file));
  for (std::string line; std::getline(in, line);) {
    line = trim(line);
    if (line.empty() || line[0] == '#') continue;
    const auto colon = line.find(':');
    if (colon == std::string::npos) {
      ADD_FAILURE() << file << ": no directive in '" << line << "'";
      continue;
    }
    const std::string key = line.substr(0, colon);
    const std::string value = trim(line.substr(colon + 1));
    if (key == "run") {
      d.run = value;
    } else if (key == "wrapper") {
      d.wrapper = split_words(value);
    } else if (key == "sanitized" && value == "skip") {
      d.skip_when_sanitized = true;
    } else if (key == "status") {
      d.status = std::stoi(value);
    } else if (key == "compilers") {
      d.compilers = split_words(value);
    } else if (key == "setup") {
      d.setup.push_back(value);
    } else if (key == "after") {
      d.after.push_back(value);
    } else if (key == "absent") {
      d.absent.push_back(value);
    } else if (key == "stdout-has") {
      d.stdout_has.push_back(value);
    } else if (key == "stdout-lacks") {
      d.stdout_lacks.push_back(value);
    } else {
      ADD_FAILURE() << file << ": unknown directive '" << key << "'";
    }
  }
  return d;
}

std::vector<Case> all_cases() {
  std::vector<Case> cases;
  std::vector<fs::path> directories;
  for (const auto& entry : fs::directory_iterator(RFPP_CASES_DIR)) {
    if (fs::exists(entry.path() / "case.test")) directories.push_back(entry.path());
  }
  std::sort(directories.begin(), directories.end());
  for (const fs::path& dir : directories) {
    const Directives d = read_directives(dir / "case.test");
    if (d.compilers.empty()) {
      cases.push_back({dir.filename().string(), ""});
    } else {
      for (const std::string& compiler : d.compilers) cases.push_back({dir.filename().string(), compiler});
    }
  }
  return cases;
}

// Runs `argv` in `dir` with standard output and error sent to files there;
// returns the exit status, or 128 + the signal.
int run_in(const fs::path& dir, const std::vector<std::string>& argv, const fs::path& out,
           const fs::path& err) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(126);
    if (!freopen("/dev/null", "r", stdin)) _exit(126);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

std::string shell_output(const fs::path& dir, const std::string& command) {
  const fs::path out = dir.parent_path() / "shell.out";
  const fs::path err = dir.parent_path() / "shell.err";
  const int status = run_in(dir, {"/bin/sh", "-c", command}, out, err);
  EXPECT_EQ(status, 0) << command << "\n" << read_file(err);
  return read_file(out);
}

void PrintTo(const Case& c, std::ostream* out) { *out << c.name << " " << c.compiler; }

class EndToEnd : public testing::TestWithParam<Case> {};

TEST_P(EndToEnd, Case) {
  const Case& c = GetParam();
  const fs::path case_dir = fs::path(RFPP_CASES_DIR) / c.name;
  const Directives d = read_directives(case_dir / "case.test");
#ifdef RFPP_SANITIZED
  if (d.skip_when_sanitized) GTEST_SKIP() << "not under the sanitizers";
#endif
  setenv("RFPP", RFPP_BINARY, 1);  // for setup and after commands

  std::string scratch_template = (fs::temp_directory_path() / "rfpp-e2e-XXXXXX").string();
  ASSERT_NE(mkdtemp(scratch_template.data()), nullptr);
  const fs::path scratch = scratch_template;
  const fs::path work = scratch / "work";
  fs::create_directory(work);
  for (const auto& entry : fs::directory_iterator(case_dir)) {
    const std::string file = entry.path().filename().string();
    if (file == "case.test" || file.rfind("expect.", 0) == 0) continue;
    fs::copy(entry.path(), work / file, fs::copy_options::recursive);
  }

  for (const std::string& command : d.setup) shell_output(work, substitute(command, c.compiler));

  std::vector<std::string> argv = d.wrapper;
  argv.push_back(RFPP_BINARY);
  for (const std::string& word : split_words(substitute(d.run, c.compiler))) argv.push_back(word);
  const int status = run_in(work, argv, scratch / "stdout", scratch / "stderr");
  const std::string out = read_file(scratch / "stdout");

  EXPECT_EQ(status, d.status) << out;
  EXPECT_EQ(read_file(scratch / "stderr"), "");
  if (d.stdout_has.empty()) {
    EXPECT_EQ(out, read_file(case_dir / "expect.stdout"));
  }
  for (const std::string& text : d.stdout_has) {
    EXPECT_NE(out.find(substitute(text, c.compiler)), std::string::npos)
        << "missing '" << text << "' in:\n" << out;
  }
  for (const std::string& text : d.stdout_lacks) {
    EXPECT_EQ(out.find(substitute(text, c.compiler)), std::string::npos)
        << "unexpected '" << text << "' in:\n" << out;
  }
  for (const std::string& file : d.absent) {
    EXPECT_FALSE(fs::exists(work / file)) << file;
  }
  for (const auto& entry : fs::directory_iterator(case_dir)) {
    const std::string file = entry.path().filename().string();
    if (file.rfind("expect.", 0) != 0 || file == "expect.stdout" || file == "expect.after") continue;
    const fs::path produced = work / file.substr(7);
    ASSERT_TRUE(fs::exists(produced)) << produced;
    EXPECT_EQ(read_file(produced), read_file(entry.path())) << file;
  }
  std::string after;
  for (const std::string& command : d.after) after += shell_output(work, substitute(command, c.compiler));
  if (!d.after.empty()) {
    EXPECT_EQ(after, read_file(case_dir / "expect.after"));
  }

  fs::remove_all(scratch);
}

std::string case_label(const testing::TestParamInfo<Case>& info) {
  std::string label = info.param.name;
  if (!info.param.compiler.empty()) label += "_" + info.param.compiler;
  for (char& ch : label) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return label;
}

INSTANTIATE_TEST_SUITE_P(Cases, EndToEnd, testing::ValuesIn(all_cases()), case_label);

}  // namespace
