#include <cstdio>
// a plain C++ file: copied byte for byte
int main() {
  const char* s = "{ \"quoted\" }";
  char c = '}';
  std::printf("%s%c\n", s, c);
  return 0;
}
.not a header outside functions
