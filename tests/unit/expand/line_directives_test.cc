// The generated file with #line directives, read as a compiler reads it: the
// tokens are those of the file without directives, and every name stands at
// the line and column it has in the source.
#include "expand/line_directives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/expand_text.h"
#include "support/pp_tokens.h"

namespace rfpp {
namespace {

constexpr const char* file_name = "prog.rf";
constexpr const char* file_literal = "\"prog.rf\"";

std::string with_directives(const std::string& source) {
  const ExpandedText expanded = expand_text(source, static_cast<std::size_t>(-1), file_name);
  EXPECT_FALSE(expanded.status.failed) << expanded.status.message;
  return expanded.text;
}

struct Position {
  int line;    // from 1
  int column;  // from 1, in bytes
  bool operator==(const Position& other) const { return line == other.line && column == other.column; }
};

std::ostream& operator<<(std::ostream& out, const Position& p) { return out << p.line << ":" << p.column; }

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Where each name of `text` stands, as a compiler counts: lines from the
// last obeyed #line directive (those in a group of "#if 0" are skipped), bytes
// for columns. Names in comments and literals are left out, roughly: the
// test sources keep their names out of them.
std::multimap<std::string, Position> name_positions(const std::string& text) {
  std::multimap<std::string, Position> found;
  int line = 1;
  int skipped_depth = 0;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    const std::string row = text.substr(begin, end - begin);
    const std::size_t first = row.find_first_not_of(" \t");
    const bool directive = first != std::string::npos && row[first] == '#';
    if (directive) {
      const std::string words = row.substr(first + 1);
      if (skipped_depth > 0 && words.rfind("if", 0) == 0) ++skipped_depth;
      if (skipped_depth == 0 && words == "if 0") skipped_depth = 1;
      if (skipped_depth > 0 && (words == "else" || words == "endif")) {
        if (skipped_depth == 1)
          skipped_depth = 0;
        else if (words == "endif")
          --skipped_depth;
      }
      if (skipped_depth == 0 && words.rfind("line ", 0) == 0) {
        line = std::stoi(words.substr(5));
        begin = end + 1;
        continue;
      }
    }
    if (!directive && skipped_depth == 0) {
      bool in_comment = false;
      for (std::size_t i = 0; i < row.size();) {
        if (!in_comment && row.compare(i, 2, "/*") == 0) in_comment = true;
        if (in_comment && row.compare(i, 2, "*/") == 0) {
          in_comment = false;
          i += 2;
          continue;
        }
        if (!in_comment && row.compare(i, 2, "//") == 0) break;
        if (!in_comment && is_name_char(row[i]) && (i == 0 || !is_name_char(row[i - 1]))) {
          std::size_t j = i;
          while (j < row.size() && is_name_char(row[j])) ++j;
          found.emplace(row.substr(i, j - i), Position{line, static_cast<int>(i) + 1});
          i = j;
          continue;
        }
        ++i;
      }
    }
    ++line;
    begin = end + 1;
  }
  return found;
}

// The same for the source, where names stand outside definitions' headers.
std::multimap<std::string, Position> source_positions(const std::string& source) {
  std::multimap<std::string, Position> found;
  for (const auto& [name, position] : name_positions(source)) {
    // A header's name (right after the '.' in column 1) is no text of the output.
    std::size_t line_begin = 0;
    for (int l = 1; l < position.line; ++l) line_begin = source.find('\n', line_begin) + 1;
    if (position.column == 2 && source[line_begin] == '.') continue;
    found.emplace(name, position);
  }
  return found;
}

// Each name of the output that the source holds once stands where it stands
// in the source; the names listed in `displaced` may not.
void expect_names_in_place(const std::string& source, const std::vector<std::string>& displaced = {}) {
  const std::string output = with_directives(source);
  const auto in_source = source_positions(source);
  const auto in_output = name_positions(output);
  int checked = 0;
  for (const auto& [name, position] : in_output) {
    if (in_source.count(name) != 1 || name == "line" || name == "prog" || name == "rf") continue;
    bool may_move = false;
    for (const std::string& d : displaced) may_move = may_move || d == name;
    if (may_move) continue;
    EXPECT_EQ(position, in_source.find(name)->second) << name << " in\n" << output;
    ++checked;
  }
  EXPECT_GT(checked, 0) << output;
}

void expect_same_tokens(const std::string& source) {
  const ExpandedText plain = expand_text(source);
  ASSERT_FALSE(plain.status.failed) << plain.status.message;
  EXPECT_EQ(pp_tokens(plain.text), pp_tokens(with_directives(source), file_literal)) << "without:\n"
                                                                                     << plain.text << "\nwith:\n"
                                                                                     << with_directives(source);
}

const char* const nested =
    "int f(int n)\n"
    "{\n"
    "    int x = 0;\n"
    "    outer; x += after_use;\n"
    "    return x;\n"
    ".outer  x = first_line;\n"
    "    inner; x += after_nested;\n"
    "    x = later_line;\n"
    ".\n"
    ".inner x = one_line;.\n"
    "}\n";

TEST(LineDirectives, EveryNameAtItsLineAndColumn) {
  const char* const sources[] = {
      nested,
      // Uses at column 0, two on a line, a // comment after a use, tabs.
      "int f()\n{\nset\tget; tail_a // c\nget\n.set\t\tbody_s;.\n.get body_g;.\n}\n",
      // A body whose name ends its header line, and an empty body.
      "int f()\n{\n  a; after_a\n  e; after_e\n.a\n  body_a1;\n  body_a2;\n.\n.e .\n}\n",
      // The use is the whole of a body, level upon level.
      "int f()\n{\n  a tail\n.a b.\n.b c.\n.c deep;.\n}\n",
      // A body that ends in a closed block comment: the text after its use
      // still gets its place.
      "int f()\n{\n  int a = 0;\n  bump after_bump;\n.bump\n  a += 1; /* count */\n.\n}\n",
      // Text without uses keeps its lines; a last line without a newline.
      "int g;\nint f()\n{\n  a;\n.a x_a;.\n}\nint h_last;",
  };
  for (const char* source : sources) expect_names_in_place(source);
}

TEST(LineDirectives, SameTokensAsWithout) {
  const char* const sources[] = {
      nested,
      // A body's end that joins the text after its use into one token keeps
      // the join: "b ->c", "x ++y", "1.e+5", "u8\"s\"".
      "int f()\n{\n  r = a>c;\n  s = p+y;\n  t = num+5;\n  u = pre\"s\";\n.a b -.\n.p x +.\n.num 1.e.\n.pre u8.\n}\n",
      // A body that ends in a line comment takes the rest of the use's line.
      "int f()\n{\n  a; x;\n.a y; // c.\n\n}\n",
      // Uses in a directive, in a directive continued by a backslash, and a
      // body that begins with '#'.
      "int f()\n{\n#define M a\n#define N \\\n  a + \\\n  1\n  b\n.a x.\n.b\n#ifdef Q\n  z;\n#endif\n.\n}\n",
      // Uses that leave only comments before a '#': the line is a directive.
      "int f()\n{\n    a #define b x;\n.a .\n.b y.\n}\n",
      "int f()\n{\n  /* c */ # a b\n.a .\n.b y.\n}\n",
      "int f()\n{\n\t\f\v# a 1;\n.a x.\n}\n",
      // A carriage return alone ends a line for the compilers: a '#' after
      // it opens a directive.
      "){\n\r#a\n.a 1.\n}",
      // A comment that runs on to the next line leaves a directive open there,
      // and one that begins a line counts as a blank before a '#' after it.
      "){\n#/*\n*/a\n.a x.\n}",
      "int f()\n{\n/* c\n */ # a b\n.a .\n.b y.\n}\n",
      // A digit separator before a use opens a character literal there, and
      // so does one that ends a body, up to a quote after a later use.
      "int f()\n{\n  n = 1'a b 'x';\n.a z.\n.b w.\n}\n",
      "){\n.a21 0'.\na21 a21}",
      // A separator, to the scanner, that no digit or letter follows opens a
      // literal for the compiler, from a body or from the use's line; after
      // a name with a letter outside ASCII the quote opens one for both.
      "){\n.a21 0'<.\na21 a21}",
      "int f()\n{\n  n = 1'< a b 2'>;\n.a z.\n.b w.\n}\n",
      "){\n.a21 \xc3\xa9"
      "0'a'.\na21 a21}",
      // A body ending in a line comment with a backslash, which joins the next
      // line to the comment; a line the compiler reads as comment on.
      "int f()\n{\n    d x = 5;\n.d x = 3; // note \\\n.\n}\n",
      "int f()\n{\n  x = 1; // c \\\n  c y = 2;\n.c z.\n}\n",
      // A use inside a macro's argument: no blank may appear in it.
      "#define S(x) #x\nint f()\n{\n  puts(S(v[0]));\n.v y\n  + w.\n}\n",
      // A backslash at the end of a line with a use.
      "int f()\n{\n  int v = a \\\n  + 1;\n.a 2.\n}\n",
      // Groups of #if 0, a raw string on several lines, CR LF.
      "int f()\n{\n#if 0\n  a;\n#else\n  a;\n#endif\n  s = R\"(\na\n)\";\n.a x;.\n}\n",
      "int f()\r\n{\r\n  a; b;\r\n.a x;.\r\n.b\r\n  y;\r\n.\r\n}\r\n",
  };
  for (const char* source : sources) expect_same_tokens(source);
}

TEST(LineDirectives, LinesNamedAfterEverySpellingOfAGroupsEnd) {
  const char* const spellings[] = {"#else", "%:else", "# /* c */ else", "#\\\nelse", "/* c */ #else", "/* c\n*/ #else"};
  for (const std::string spelling : spellings) {
    const std::string source = "int f()\n{\n#if 0\n  a;\n" + spelling + "\n  in_else;\n#endif\n.a x\n  y.\n}\n";
    const std::string output = with_directives(source);
    const int line = spelling.find('\n') == std::string::npos ? 6 : 7;
    EXPECT_NE(output.find(spelling + "\n#line " + std::to_string(line) + "\n"), std::string::npos) << output;
  }
}

TEST(LineDirectives, UseInsideParenthesesStaysOnItsLine) {
  // Maybe a macro's argument: a break would add a blank to it (seen by #x),
  // and a directive may not stand in one. The next line is placed again.
  struct Case {
    const char* use_line;
    const char* expanded;
  };
  const Case cases[] = {
      {"  puts(S(v[0])); after;\n", "  puts(S( /* v */ y\n  + w[0])); after;\n#line 5\n  next;\n"},
      // Directly in the macro's parentheses.
      {"  S(v); after;\n", "  S( /* v */ y\n  + w); after;\n#line 5\n  next;\n"},
  };
  for (const Case& c : cases) {
    const std::string output =
        with_directives("#define S(x) #x\nint f()\n{\n" + std::string(c.use_line) + "  next;\n.v y\n  + w.\n}\n");
    EXPECT_NE(output.find(c.expanded), std::string::npos) << output;
  }
}

TEST(LineDirectives, DirectiveAfterACarriageReturnStaysWhole) {
  // A carriage return that does not end a source line ends one for the
  // compilers: the '#' after it begins a directive, which a body must not
  // leave. (The token reader of the other tests takes that '#' for a stray
  // one, as the line structure it knows comes from newlines alone.)
  const std::string output = with_directives("int f()\n{\n  x = 1;\r#define A a\n  b;\n.a y.\n.b z.\n}\n");
  EXPECT_NE(output.find("  x = 1;\r#define A  /* a */ y\n"), std::string::npos) << output;
}

TEST(LineDirectives, PositionsAfterSkippedGroups) {
  // Directives written inside a group the compiler skips are not obeyed:
  // the lines after each group's end are named again.
  const std::string source =
      "int f()\n{\n#if 0\n  a; in_skipped\n#else\n  a; in_else\n#endif\n  after_endif;\n.a x;.\n}\n";
  expect_names_in_place(source, {"x"});
  const std::string output = with_directives(source);
  EXPECT_NE(output.find("#else\n#line 6\n"), std::string::npos) << output;
  EXPECT_NE(output.find("#endif\n#line 8\n"), std::string::npos) << output;
}

// A diagnostic that still names the generated file is mapped through the
// map read from the file's directives: a name's physical output line maps to
// the .rf line it stands on.
TEST(LineDirectives, LineMapReadFromTheDirectives) {
  const char* const sources[] = {
      nested,
      "int f()\n{\nset\tget; tail_a // c\nget\n.set\t\tbody_s;.\n.get body_g;.\n}\n",
      "int f()\n{\n  a; after_a\n  e; after_e\n.a\n  body_a1;\n  body_a2;\n.\n.e .\n}\n",
      "int f()\n{\n  a\n  b\n.a\n  x_a;\n.\n.b\n\n\n\n\n  y_b;\n.\n}\n",
  };
  for (const std::string source : sources) {
    const ExpandedText expanded = expand_text(source, static_cast<std::size_t>(-1), file_name);
    const LineMap map = line_map_of_directives(expanded.text);
    const auto in_source = source_positions(source);
    int checked = 0;
    for (const auto& [name, position] : in_source) {
      if (in_source.count(name) != 1 || name == "int" || name == "f") continue;
      // The name as a whole word of the output, outside the markers.
      std::size_t at = 0;
      while ((at = expanded.text.find(name, at)) != std::string::npos) {
        const bool word = (at == 0 || !is_name_char(expanded.text[at - 1])) &&
                          !is_name_char(expanded.text[at + name.size()]) &&
                          expanded.text.compare(at > 3 ? at - 3 : 0, 3, "/* ") != 0;
        if (word) break;
        ++at;
      }
      if (at == std::string::npos) continue;  // a header's name
      const auto newlines = std::count(expanded.text.begin(), expanded.text.begin() + at, '\n');
      EXPECT_EQ(map_output_line(map, static_cast<Index>(newlines) + 1), position.line) << name << " in\n"
                                                                                       << expanded.text;
      ++checked;
    }
    EXPECT_GE(checked, 2) << source;
  }
}

TEST(LineDirectives, FirstLineNamesTheFile) {
  EXPECT_EQ(with_directives("int x;\n"), "#line 1 \"prog.rf\"\nint x;\n");
  const ExpandedText odd = expand_text("int x;\n", static_cast<std::size_t>(-1), "a \"b\"\\c\n.rf");
  EXPECT_EQ(odd.text, "#line 1 \"a \\\"b\\\"\\\\c\\012.rf\"\nint x;\n");
}

}  // namespace
}  // namespace rfpp
