/*
 * Computes masks over blocks of 64 characters with two sets of functions, and chooses between them
 * at run time. Each set fills a BlockKernels table, and use_portable_block_kernels points the
 * shared block_kernels at one of them, which callers then reach through kernels(). The two differ
 * only in the pair filter, where the portable set passes every position. The AVX-512 functions are
 * compiled by target attributes whatever the build's own flags, so they must be reached only after
 * the processor check.
 */
#include "driver/block_kernels.h"

#include <cstddef>

#include "driver/text_search.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define RFPP_AVX512 1
#endif

namespace rfpp {

namespace {

// Portable kernels: 16 characters at a time with SSE2, else one at a time.

#if RFPP_SSE2
std::uint64_t sse2_mask(const char* p, char c) {
  const __m128i wanted = _mm_set1_epi8(c);
  std::uint64_t bits = 0;
  for (int part = 0; part < 4; ++part) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
    // Each part gives 16 bits, widened to 64 before the shift because the last part moves up by
    // 48. A match at character 37 is bit 5 of part 2, and lands at 32 + 5.
    bits |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)))}
            << (16 * part);
  }
  return bits;
}
#endif

std::uint64_t portable_mask(const char* p, char c) {
#if RFPP_SSE2
  return sse2_mask(p, c);
#else
  std::uint64_t bits = 0;
  // Widened before the shift, as i goes up to 63.
  for (int i = 0; i < 64; ++i) bits |= std::uint64_t{p[i] == c} << i;
  return bits;
#endif
}

void portable_scan_classes(const char* p, ScanClasses& classes) {
  classes.newline = portable_mask(p, '\n');
  classes.double_quote = portable_mask(p, '"');
  classes.single_quote = portable_mask(p, '\'');
  classes.slash = portable_mask(p, '/');
  classes.open_brace = portable_mask(p, '{');
  classes.close_brace = portable_mask(p, '}');
  classes.dot = portable_mask(p, '.');
  classes.backslash = portable_mask(p, '\\');
}

std::uint64_t portable_newlines(const char* p) { return portable_mask(p, '\n'); }

std::size_t portable_newline_count(const char* p) {
  return static_cast<std::size_t>(__builtin_popcountll(portable_mask(p, '\n')));
}

std::uint64_t portable_identifier_chars(const char* p) {
#if RFPP_SSE2
  return identifier_mask_64(p);
#else
  std::uint64_t bits = 0;
  for (int i = 0; i < 64; ++i) bits |= std::uint64_t{is_identifier_char(p[i])} << i;
  return bits;
#endif
}

// A filter may pass too much but must not drop a pair that begins a name, so all ones is a correct
// answer without reading the block.
std::uint64_t portable_filtered_pairs(const char*, const PairFilter&) { return ~std::uint64_t{0}; }

// The entries are matched to the members by position. newlines and identifier_chars have the same
// type, so swapping them would still compile.
constexpr BlockKernels portable_kernels{portable_scan_classes, portable_newlines,
                                        portable_newline_count, portable_identifier_chars,
                                        portable_filtered_pairs};

#if RFPP_AVX512
// AVX-512 kernels (BW and VBMI): the 64 characters in one register, each
// comparison giving its mask directly.

__attribute__((target("avx512bw"))) void avx512_scan_classes(const char* p, ScanClasses& classes) {
  // One load serves all eight comparisons.
  const __m512i bytes = _mm512_loadu_si512(p);
  classes.newline = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\n'));
  classes.double_quote = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('"'));
  classes.single_quote = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\''));
  classes.slash = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('/'));
  classes.open_brace = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('{'));
  classes.close_brace = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('}'));
  classes.dot = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('.'));
  classes.backslash = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\\'));
}

__attribute__((target("avx512bw"))) std::uint64_t avx512_newlines(const char* p) {
  return _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(p), _mm512_set1_epi8('\n'));
}

// The popcnt target lets the builtin become a single instruction.
__attribute__((target("avx512bw,popcnt"))) std::size_t avx512_newline_count(const char* p) {
  return static_cast<std::size_t>(__builtin_popcountll(avx512_newlines(p)));
}

__attribute__((target("avx512bw"))) std::uint64_t avx512_identifier_chars(const char* p) {
  const __m512i bytes = _mm512_loadu_si512(p);
  // Letters fold onto 'a' to 'z'; offsets from the range's start compare as
  // unsigned, so that bytes below it wrap round to large values.
  const __m512i folded = _mm512_or_si512(bytes, _mm512_set1_epi8(0x20));
  // 'G' (0x47) folds to 0x67, offset 6, and passes. '@' (0x40) folds to 0x60, which wraps to 255
  // and fails.
  const __mmask64 letters = _mm512_cmple_epu8_mask(_mm512_sub_epi8(folded, _mm512_set1_epi8('a')),
                                                   _mm512_set1_epi8('z' - 'a'));
  // Uses the unfolded bytes: folding would turn the control characters 0x10 to 0x19 into '0' to
  // '9'.
  const __mmask64 digits = _mm512_cmple_epu8_mask(_mm512_sub_epi8(bytes, _mm512_set1_epi8('0')),
                                                  _mm512_set1_epi8('9' - '0'));
  const __mmask64 underscores = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('_'));
  return letters | digits | underscores;
}

// Both characters' entries looked up at once across 128-byte tables (VBMI).
__attribute__((target("avx512bw,avx512vbmi"))) std::uint64_t avx512_filtered_pairs(
    const char* p, const PairFilter& filter) {
  const __m512i first_low = _mm512_loadu_si512(filter.first);
  const __m512i first_high = _mm512_loadu_si512(filter.first + 64);
  const __m512i second_low = _mm512_loadu_si512(filter.second);
  const __m512i second_high = _mm512_loadu_si512(filter.second + 64);
  // The low six bits of a character index a half and the seventh picks the half: 'n' is 110, so
  // entry 46 of the high half, which is first[110]. The top bit is ignored.
  const __m512i firsts =
      _mm512_permutex2var_epi8(first_low, _mm512_loadu_si512(p), first_high);
  // Loading from p + 1 reads p[64], which is why the block needs 65 characters.
  const __m512i seconds =
      _mm512_permutex2var_epi8(second_low, _mm512_loadu_si512(p + 1), second_high);
  // Sets a bit where the two entries share one: 0110 and 0100 pass, 0110 and 1000 do not.
  return _mm512_test_epi8_mask(firsts, seconds);
}

constexpr BlockKernels avx512_kernels{avx512_scan_classes, avx512_newlines,
                                      avx512_newline_count, avx512_identifier_chars,
                                      avx512_filtered_pairs};
#endif

}  // namespace

bool wide_block_kernels_available() {
#if RFPP_AVX512
  __builtin_cpu_init();
  // Only the pair filter needs VBMI, but the table is chosen as a whole, so both features are
  // required.
  return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
#else
  return false;
#endif
}

void use_portable_block_kernels(bool portable) {
  // Set first, so that the pointer is never left null when the wide kernels are missing or not
  // wanted.
  block_kernels = &portable_kernels;
#if RFPP_AVX512
  if (!portable && wide_block_kernels_available()) block_kernels = &avx512_kernels;
#endif
}

}  // namespace rfpp
