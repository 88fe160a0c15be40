#include "source/function_heads.h"

#include <string>
#include <string_view>

#include "util/char_classes.h"

namespace rfpp {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f'; }

bool in_return_type(char c) {
  switch (c) {
    case ':':
    case '<':
    case '>':
    case ',':
    case '*':
    case '&':
      return true;
    default:
      return is_identifier_char(c) || is_blank(c);
  }
}

bool is_qualifier(std::string_view word) {
  for (const std::string_view qualifier :
       {"const", "volatile", "noexcept", "override", "final", "mutable", "constexpr", "consteval", "try"}) {
    if (word == qualifier) return true;
  }
  return false;
}

// The text after the ')' up to the '{', every comment a blank; false when a
// literal stands there.
bool code_between(const SourceModel& model, std::size_t begin, std::size_t end, std::string& code) {
  const std::string_view text = model.text;
  for (std::size_t at = begin; at < end;) {
    if (!model.is_masked(at)) {
      code += text[at++];
      continue;
    }
    if (text[at] != '/' || at + 1 >= end) return false;
    std::size_t after = std::string_view::npos;
    if (text[at + 1] == '*') {
      after = text.find("*/", at + 2);
      if (after != std::string_view::npos) after += 2;
    } else if (text[at + 1] == '/') {
      after = text.find('\n', at + 2);
      if (after != std::string_view::npos) after += 1;
    }
    if (after == std::string_view::npos || after > end) return false;
    code += ' ';
    at = after;
  }
  return true;
}

// Whether `code`, what follows the ')', matches the rest of a head.
bool is_head_tail(std::string_view code) {
  std::size_t at = 0;
  const std::size_t size = code.size();
  for (;;) {
    while (at < size && is_blank(code[at])) ++at;
    if (at == size) return true;
    if (code[at] == '&') {
      ++at;
    } else if (is_identifier_char(code[at])) {
      const std::size_t begin = at;
      while (at < size && is_identifier_char(code[at])) ++at;
      if (!is_qualifier(code.substr(begin, at - begin))) return false;
    } else if (code.substr(at, 2) == "->") {
      at += 2;
      break;
    } else {
      return false;
    }
  }
  for (; at < size; ++at) {
    if (!in_return_type(code[at])) return false;
  }
  return true;
}

}  // namespace

bool ends_function_head(const SourceModel& model, std::size_t brace) {
  // Back to the last ')' in code, over characters a head may hold only: so
  // each stretch of text is looked at for one '{' at most.
  std::size_t paren = brace;
  for (;;) {
    if (paren == 0) return false;
    --paren;
    if (model.is_masked(paren)) continue;
    const char c = model.text[paren];
    if (c == ')') break;
    if (!in_return_type(c) && c != '-') return false;
  }
  std::string code;
  return code_between(model, paren + 1, brace, code) && is_head_tail(code);
}

}  // namespace rfpp
