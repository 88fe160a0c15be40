#pragma once

// The preprocessing tokens a C++ compiler reads from a text, for comparing
// what two generated files mean: lines joined at backslash-newlines, comments
// as blanks, literals with their prefixes and suffixes, numbers, names and
// punctuators by longest match; the end of each preprocessor directive is a
// token "<end of directive>" of its own, since there the line structure matters.
// Two marks follow what makes a program ill-formed: "<unterminated>" a
// literal that a line ends before it closes, "<stray #>" a '#' outside a
// directive.
// Lines "#line <number>" and "#line <number> <file_literal>" are left out
// first: the directives the writer adds, with its string literal of the file
// name (a source's own such lines go too, on both sides of a comparison).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace rfpp {

namespace pp_detail {

inline bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         static_cast<unsigned char>(c) >= 0x80;
}
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

inline bool is_added_directive(std::string_view line, std::string_view file_literal) {
  if (file_literal.empty() || line.rfind("#line ", 0) != 0) return false;
  std::size_t i = 6;
  const std::size_t digits = i;
  while (i < line.size() && is_digit(line[i])) ++i;
  if (i == digits) return false;
  return i == line.size() || (line[i] == ' ' && line.substr(i + 1) == file_literal);
}

inline std::string without_added_directives(std::string_view text, std::string_view file_literal) {
  std::string kept;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    end = end == std::string_view::npos ? text.size() : end + 1;
    const std::string_view line = text.substr(begin, end - begin);
    if (!is_added_directive(line.substr(0, line.size() - (line.back() == '\n' ? 1 : 0)), file_literal)) {
      kept += line;
    }
    begin = end;
  }
  return kept;
}

inline std::string spliced(const std::string& text) {
  std::string joined;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
      continue;
    }
    joined += text[i];
  }
  return joined;
}

// The length of the literal that opens at `at` with its quote at `quote`;
// `closed` tells whether its closing quote came before the line's end.
inline std::size_t literal_size(std::string_view t, std::size_t at, std::size_t quote, bool& closed) {
  closed = false;
  const char q = t[quote];
  std::size_t i = quote + 1;
  const bool raw = q == '"' && quote > at && t[quote - 1] == 'R';
  if (raw) {
    const std::size_t open = t.find('(', i);
    if (open == std::string_view::npos) return t.size() - at;
    std::string close(1, ')');
    close.append(t.substr(i, open - i));
    close += '"';
    const std::size_t end = t.find(close, open + 1);
    if (end == std::string_view::npos) return t.size() - at;
    i = end + close.size();
    closed = true;
  } else {
    while (i < t.size() && t[i] != q && t[i] != '\n') i += t[i] == '\\' ? 2 : 1;
    if (i < t.size() && t[i] == q) {
      ++i;
      closed = true;
    }
    if (i > t.size()) i = t.size();
  }
  while (i < t.size() && is_name_char(t[i])) ++i;  // a suffix
  return i - at;
}

inline std::size_t punctuator_size(std::string_view t, std::size_t at) {
  static const char* const punctuators[] = {
      "%:%:", "...", "<=>", "<<=", ">>=", "->*", "::", "##", "%:", "<:", ":>", "<%", "%>", "->", "++", "--", "<<",
      ">>",   "<=",  ">=",  "==",  "!=",  "&&",  "||", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", ".*"};
  for (const char* p : punctuators) {
    if (t.substr(at).rfind(p, 0) == 0) return std::string_view(p).size();
  }
  return 1;
}

}  // namespace pp_detail

inline std::vector<std::string> pp_tokens(std::string_view source, std::string_view file_literal = {}) {
  using namespace pp_detail;
  const std::string text = spliced(without_added_directives(source, file_literal));
  const std::string_view t = text;
  std::vector<std::string> tokens;
  bool line_start = true;
  bool in_directive = false;
  std::size_t i = 0;
  while (i < t.size()) {
    const char c = t[i];
    if (c == '\n') {
      if (in_directive) tokens.push_back("<end of directive>");
      in_directive = false;
      line_start = true;
      ++i;
      continue;
    }
    if (is_space(c)) {
      ++i;
      continue;
    }
    if (t.substr(i, 2) == "//") {
      i = t.find('\n', i);
      if (i == std::string_view::npos) i = t.size();
      continue;
    }
    if (t.substr(i, 2) == "/*") {
      const std::size_t end = t.find("*/", i + 2);
      i = end == std::string_view::npos ? t.size() : end + 2;
      continue;
    }
    std::size_t size = 0;
    bool closed = true;
    bool token_is_stray = false;
    if (is_digit(c) || (c == '.' && i + 1 < t.size() && is_digit(t[i + 1]))) {
      size = 1;
      while (i + size < t.size()) {
        const char d = t[i + size];
        const char before = t[i + size - 1];
        if ((d == '+' || d == '-') && (before == 'e' || before == 'E' || before == 'p' || before == 'P')) {
          ++size;
        } else if (d == '\'' && i + size + 1 < t.size() && is_name_char(t[i + size + 1])) {
          size += 2;
        } else if (is_name_char(d) || d == '.') {
          ++size;
        } else {
          break;
        }
      }
    } else if (is_name_char(c)) {
      size = 1;
      while (i + size < t.size() && is_name_char(t[i + size])) ++size;
      // A literal's prefix: u8, u, U, L, R and their joins.
      if (i + size < t.size() && (t[i + size] == '"' || t[i + size] == '\'')) {
        const std::string_view prefix = t.substr(i, size);
        if (prefix == "u8" || prefix == "u" || prefix == "U" || prefix == "L" || prefix == "R" || prefix == "u8R" ||
            prefix == "uR" || prefix == "UR" || prefix == "LR") {
          size = literal_size(t, i, i + size, closed);
        }
      }
    } else if (c == '"' || c == '\'') {
      size = literal_size(t, i, i, closed);
    } else {
      size = punctuator_size(t, i);
    }
    const std::string token(t.substr(i, size));
    const bool hash = token == "#" || token == "%:" || token == "##" || token == "%:%:";
    if (line_start && (token == "#" || token == "%:")) {
      in_directive = true;
    } else if (hash && !in_directive) {
      tokens.push_back(token);
      token_is_stray = true;
    }
    line_start = false;
    if (token_is_stray) {
      tokens.push_back("<stray #>");
    } else {
      tokens.push_back(token);
    }
    if (!closed) tokens.push_back("<unterminated>");
    i += size;
  }
  if (in_directive) tokens.push_back("<end of directive>");
  return tokens;
}

}  // namespace rfpp
