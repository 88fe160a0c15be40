#pragma once

// Character classes, for one character and for 64 at a time. A block mask
// has bit i set for the block's character i. With SSE2 (every x86-64
// processor) a block is looked at 16 characters at a time; elsewhere one at
// a time, with the same results.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#define RFPP_SSE2 1
#endif

namespace rfpp {

inline constexpr std::size_t block_size = 64;

inline constexpr std::array<bool, 256> identifier_chars = [] {
  std::array<bool, 256> set{};
  for (int c = 0; c < 256; ++c) {
    set[static_cast<std::size_t>(c)] =
        (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || c >= 0x80;
  }
  return set;
}();

// A character of an identifier as g++ and clang++ read one: an ASCII letter,
// digit, '_' or '$', or any byte from 128 on (UTF-8 letters are parts of
// names, and nothing else of C++ outside comments and literals uses such
// bytes).
inline bool is_identifier_char(char c) { return identifier_chars[static_cast<unsigned char>(c)]; }

// A blank within a line to the C preprocessor: a space, tab, vertical tab or
// form feed, or a carriage return that does not end the line (compilers end
// one there, so what follows may still begin a directive).
inline bool is_line_blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

#if RFPP_SSE2

// The 64 characters at `p`, four registers of 16.
struct Block {
  __m128i part[4];
};

inline Block load_block(const char* p) {
  Block b;
  for (int i = 0; i < 4; ++i) b.part[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
  return b;
}

// Joins four 16-bit movemasks into one block mask.
template <typename Lanes>
inline std::uint64_t block_mask(const Block& b, Lanes lanes) {
  std::uint64_t bits = 0;
  for (int i = 0; i < 4; ++i) {
    // A movemask has 16 bits: it is never negative.
    bits |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(lanes(b.part[i])))} << (16 * i);
  }
  return bits;
}

// The characters equal to `c`.
inline std::uint64_t char_mask(const Block& b, char c) {
  const __m128i wanted = _mm_set1_epi8(c);
  return block_mask(b, [wanted](__m128i bytes) { return _mm_cmpeq_epi8(bytes, wanted); });
}

// The characters equal to any of `cs`.
template <std::size_t N>
inline std::uint64_t any_char_mask(const Block& b, const char (&cs)[N]) {
  return block_mask(b, [&cs](__m128i bytes) {
    __m128i hit = _mm_setzero_si128();
    for (std::size_t i = 0; i + 1 < N; ++i) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(cs[i])));
    return hit;
  });
}

// Up to four characters to look for, ready for comparing.
struct FewChars {
  __m128i wanted[4];
  std::size_t count = 0;
};

// The first `count` of `chars`, at most four.
inline FewChars few_chars(const char* chars, std::size_t count) {
  FewChars set;
  set.count = std::min<std::size_t>(count, 4);
  for (std::size_t i = 0; i < set.count; ++i) set.wanted[i] = _mm_set1_epi8(chars[i]);
  return set;
}

// The characters of a block equal to one of the first N characters of `set`,
// N at most four: as many comparisons per character as that.
template <std::size_t N>
inline std::uint64_t few_chars_mask(const Block& b, const FewChars& set) {
  static_assert(N <= 4, "at most four characters");
  if constexpr (N == 0) {
    return 0;
  } else {
    return block_mask(b, [w = set.wanted](__m128i bytes) {
      __m128i hit = _mm_cmpeq_epi8(bytes, w[0]);
      for (std::size_t i = 1; i < N; ++i) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(bytes, w[i]));
      return hit;
    });
  }
}

// The lanes of 16 characters that hold identifier characters.
inline __m128i identifier_lanes(__m128i bytes) {
  // Bytes of 128 and more compare as negative: they fall outside the ranges
  // and are identifier characters of their own.
  const __m128i digit =
      _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(bytes, _mm_set1_epi8('9' + 1)));
  const __m128i folded = _mm_or_si128(bytes, _mm_set1_epi8(0x20));  // 'A'-'Z' onto 'a'-'z'
  const __m128i letter =
      _mm_and_si128(_mm_cmpgt_epi8(folded, _mm_set1_epi8('a' - 1)), _mm_cmplt_epi8(folded, _mm_set1_epi8('z' + 1)));
  const __m128i other =
      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('_')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('$'))),
                   _mm_cmplt_epi8(bytes, _mm_setzero_si128()));
  return _mm_or_si128(_mm_or_si128(digit, letter), other);
}

// The identifier characters.
inline std::uint64_t identifier_mask(const Block& b) { return block_mask(b, identifier_lanes); }

#else

struct Block {
  const char* p;
};

inline Block load_block(const char* p) { return {p}; }

inline std::uint64_t char_mask(const Block& b, char c) {
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < block_size; ++i) bits |= std::uint64_t{b.p[i] == c} << i;
  return bits;
}

template <std::size_t N>
inline std::uint64_t any_char_mask(const Block& b, const char (&cs)[N]) {
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i + 1 < N; ++i) bits |= char_mask(b, cs[i]);
  return bits;
}

struct FewChars {
  char wanted[4] = {};
  std::size_t count = 0;
};

inline FewChars few_chars(const char* chars, std::size_t count) {
  FewChars set;
  set.count = std::min<std::size_t>(count, 4);
  for (std::size_t i = 0; i < set.count; ++i) set.wanted[i] = chars[i];
  return set;
}

template <std::size_t N>
inline std::uint64_t few_chars_mask(const Block& b, const FewChars& set) {
  static_assert(N <= 4, "at most four characters");
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < N; ++i) bits |= char_mask(b, set.wanted[i]);
  return bits;
}

inline std::uint64_t identifier_mask(const Block& b) {
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < block_size; ++i) bits |= std::uint64_t{is_identifier_char(b.p[i])} << i;
  return bits;
}

#endif

// Calls `f` with how many characters `set` holds as a constant (a
// std::integral_constant), so that what `f` does is made for that count.
template <typename F>
inline decltype(auto) with_char_count(const FewChars& set, F f) {
  switch (set.count) {
    case 0:
      return f(std::integral_constant<std::size_t, 0>{});
    case 1:
      return f(std::integral_constant<std::size_t, 1>{});
    case 2:
      return f(std::integral_constant<std::size_t, 2>{});
    case 3:
      return f(std::integral_constant<std::size_t, 3>{});
    default:
      return f(std::integral_constant<std::size_t, 4>{});
  }
}

// The characters of a block that are in `set`.
inline std::uint64_t few_chars_mask(const Block& b, const FewChars& set) {
  return with_char_count(set, [&](auto count) { return few_chars_mask<decltype(count)::value>(b, set); });
}

// The offset in text[from, end) of its first character in `stops` (at most
// five characters), or `end`.
template <std::size_t N>
inline std::size_t find_first_of(std::string_view text, std::size_t from, std::size_t end, const char (&stops)[N]) {
  static_assert(N >= 2 && N <= 6, "one to five characters");
#if RFPP_SSE2
  for (; from + 16 <= end; from += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + from));
    __m128i hit = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(stops[0]));
    for (std::size_t i = 1; i + 1 < N; ++i) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(stops[i])));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if (mask != 0) return from + static_cast<std::size_t>(__builtin_ctz(mask));
  }
#endif
  for (; from < end; ++from) {
    for (std::size_t i = 0; i + 1 < N; ++i) {
      if (text[from] == stops[i]) return from;
    }
  }
  return end;
}

// Where the run of spaces, tabs and newlines that ends right before text[at]
// begins: the offset after the last other character before `at`, or 0.
inline std::size_t blanks_begin_before(std::string_view text, std::size_t at) {
#if RFPP_SSE2
  // Sixteen characters at a time: most runs are an indentation.
  while (at >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at - 16));
    const __m128i blank = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t'))),
        _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')));
    const unsigned others = ~static_cast<unsigned>(_mm_movemask_epi8(blank)) & 0xFFFFu;
    if (others != 0) return at - 16 + static_cast<std::size_t>(32 - __builtin_clz(others));
    at -= 16;
  }
#endif
  while (at > 0 && (text[at - 1] == ' ' || text[at - 1] == '\t' || text[at - 1] == '\n')) --at;
  return at;
}

// The offset of the first character of text[from, end) that is not an
// identifier character, or `end`.
inline std::size_t identifier_end(std::string_view text, std::size_t from, std::size_t end) {
#if RFPP_SSE2
  for (; from + 16 <= end; from += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + from));
    const unsigned others = ~static_cast<unsigned>(_mm_movemask_epi8(identifier_lanes(bytes))) & 0xFFFFu;
    if (others != 0) return from + static_cast<std::size_t>(__builtin_ctz(others));
  }
#endif
  while (from < end && is_identifier_char(text[from])) ++from;
  return from;
}

// The 64 characters of `text` at `base`: in place when they are all there,
// else in `spare`, which takes those left, padded with NULs.
inline const char* text_block(std::string_view text, std::size_t base, char (&spare)[block_size]) {
  if (base + block_size <= text.size()) return text.data() + base;
  std::memset(spare, 0, block_size);
  std::memcpy(spare, text.data() + base, text.size() - base);
  return spare;
}

// The block of `text` at `base`, read from text_block().
inline Block load_text_block(std::string_view text, std::size_t base, char (&spare)[block_size]) {
  return load_block(text_block(text, base, spare));
}

// The bits of a block's mask from `offset` on.
inline std::uint64_t bits_from(std::size_t offset) { return ~std::uint64_t{0} << (offset % block_size); }

// Sets bits [begin, end) of the words at `words` (bit i % 64 of word i / 64).
inline void set_bits(std::uint64_t* words, std::size_t begin, std::size_t end) {
  if (begin >= end) return;
  const std::size_t first = begin / 64;
  const std::size_t last = (end - 1) / 64;
  const std::uint64_t head = ~std::uint64_t{0} << (begin % 64);
  const std::uint64_t tail = ~std::uint64_t{0} >> (63 - (end - 1) % 64);
  if (first == last) {
    words[first] |= head & tail;
    return;
  }
  words[first] |= head;
  for (std::size_t w = first + 1; w < last; ++w) words[w] = ~std::uint64_t{0};
  words[last] |= tail;
}

// The index of the lowest set bit of a mask that is not zero.
inline std::size_t lowest_bit(std::uint64_t mask) { return static_cast<std::size_t>(__builtin_ctzll(mask)); }

}  // namespace rfpp
