#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#define RFPP_SSE2 1
#endif

namespace rfpp {

// Searches over source text that the scanner and the writer share. Each has a
// plain byte-by-byte form and, where the processor has SSE2, a form that looks
// at 16 bytes at a time; the two give the same results.

// A set of at most 8 characters to stop at, ready for either form.
struct StopSet {
  std::array<bool, 256> members{};
  std::string_view chars;
};

constexpr StopSet stop_set(std::string_view chars) {
  StopSet set{{}, chars};
  for (const char c : chars) set.members[static_cast<unsigned char>(c)] = true;
  return set;
}

inline std::size_t find_first_of_plain(std::string_view text, std::size_t from, std::size_t end,
                                       const StopSet& stops) {
  while (from < end && !stops.members[static_cast<unsigned char>(text[from])]) ++from;
  return from;
}

// The offset of the first character of text[from, end) in `stops`, or `end`.
inline std::size_t find_first_of(std::string_view text, std::size_t from, std::size_t end,
                                 const StopSet& stops) {
#if RFPP_SSE2
  const std::size_t count = stops.chars.size();
  if (count > 0 && count <= 8) {
    __m128i wanted[8];
    for (std::size_t i = 0; i < count; ++i) wanted[i] = _mm_set1_epi8(stops.chars[i]);
    const char* const data = text.data();
    while (from + 16 <= end) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from));
      __m128i hit = _mm_cmpeq_epi8(bytes, wanted[0]);
      for (std::size_t i = 1; i < count; ++i) {
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(bytes, wanted[i]));
      }
      const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
      if (mask != 0) return from + static_cast<std::size_t>(__builtin_ctz(mask));
      from += 16;
    }
  }
#endif
  return find_first_of_plain(text, from, end, stops);
}

inline constexpr std::array<bool, 256> identifier_chars = [] {
  std::array<bool, 256> set{};
  for (int c = 0; c < 256; ++c) {
    set[static_cast<std::size_t>(c)] = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                                       (c >= 'A' && c <= 'Z') || c == '_';
  }
  return set;
}();

// An ASCII letter, digit or '_'.
inline bool is_identifier_char(char c) { return identifier_chars[static_cast<unsigned char>(c)]; }

#if RFPP_SSE2
// Bit i set when byte i of the 16 at `p` is an identifier character.
inline unsigned identifier_mask(const char* p) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // Bytes of 128 and more compare as negative and fall outside every range.
  const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('0' - 1)),
                                      _mm_cmplt_epi8(bytes, _mm_set1_epi8('9' + 1)));
  const __m128i folded = _mm_or_si128(bytes, _mm_set1_epi8(0x20));  // 'A'-'Z' onto 'a'-'z'
  const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(folded, _mm_set1_epi8('a' - 1)),
                                       _mm_cmplt_epi8(folded, _mm_set1_epi8('z' + 1)));
  const __m128i underscore = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('_'));
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(digit, letter), underscore)));
}

// Bit i set when byte i of the 64 at `p` is an identifier character.
inline std::uint64_t identifier_mask_64(const char* p) {
  return std::uint64_t{identifier_mask(p)} | std::uint64_t{identifier_mask(p + 16)} << 16 |
         std::uint64_t{identifier_mask(p + 32)} << 32 | std::uint64_t{identifier_mask(p + 48)} << 48;
}
#endif

#if RFPP_SSE2
// The sum of the 16 byte lanes of `lanes`.
inline std::size_t lane_total(__m128i lanes) {
  const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
  return static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
         static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
}
#endif

inline std::size_t count_newlines_plain(std::string_view text, std::size_t from, std::size_t end) {
  std::size_t count = 0;
  for (; from < end; ++from) count += text[from] == '\n';
  return count;
}

// The number of newlines in text[from, end).
inline std::size_t count_newlines(std::string_view text, std::size_t from, std::size_t end) {
  std::size_t count = 0;
#if RFPP_SSE2
  // Each newline adds 1 to its byte lane; lanes are summed every 255 blocks,
  // before any can overflow.
  const char* const data = text.data();
  while (from + 16 <= end) {
    __m128i lanes = _mm_setzero_si128();
    for (int block = 0; block < 255 && from + 16 <= end; ++block, from += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from));
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')));
    }
    count += lane_total(lanes);
  }
#endif
  return count + count_newlines_plain(text, from, end);
}

inline std::size_t count_line_starts_plain(std::string_view text, std::size_t from,
                                           std::size_t end, char c) {
  std::size_t count = 0;
  for (; from + 1 < end; ++from) count += text[from] == '\n' && text[from + 1] == c;
  return count;
}

// The number of newlines in text[from, end - 1) followed by `c`: the lines
// after the first that begin with `c`.
inline std::size_t count_line_starts(std::string_view text, std::size_t from, std::size_t end,
                                     char c) {
  std::size_t count = 0;
#if RFPP_SSE2
  const char* const data = text.data();
  while (from + 17 <= end) {
    __m128i lanes = _mm_setzero_si128();
    for (int block = 0; block < 255 && from + 17 <= end; ++block, from += 16) {
      const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from));
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from + 1));
      lanes = _mm_sub_epi8(lanes, _mm_and_si128(_mm_cmpeq_epi8(here, _mm_set1_epi8('\n')),
                                                _mm_cmpeq_epi8(next, _mm_set1_epi8(c))));
    }
    count += lane_total(lanes);
  }
#endif
  return count + count_line_starts_plain(text, from, end, c);
}

}  // namespace rfpp
