#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace rfpp {

// A table of 64-bit words that are all zero to begin with. The memory comes
// from calloc, which takes a large table from the system already cleared
// instead of clearing it again (1 % of the instructions for the mask of
// comments and literals).
struct ZeroedWords {
  struct Free {
    void operator()(std::uint64_t* words) const { std::free(words); }
  };
  std::unique_ptr<std::uint64_t[], Free> words;
  std::size_t count = 0;

  std::uint64_t* data() { return words.get(); }
  const std::uint64_t* data() const { return words.get(); }
  std::size_t size() const { return count; }
  std::uint64_t operator[](std::size_t i) const { return words[i]; }
};

// `count` words, all zero. Fails as operator new does when there is no
// memory for them.
ZeroedWords zeroed_words(std::size_t count);

}  // namespace rfpp
