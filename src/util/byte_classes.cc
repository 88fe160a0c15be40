#include "util/byte_classes.h"

#include <algorithm>
#include <cassert>
#include <type_traits>

#if defined(__x86_64__) && defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__)) && !defined(RFPP_NO_AVX2)
#include <immintrin.h>
#define RFPP_AVX2 1
#endif

namespace rfpp {

CharSet char_set(std::string_view chars) {
  CharSet set{};
  for (const char c : chars) set[static_cast<unsigned char>(c)] = true;
  return set;
}

#if RFPP_AVX2

namespace {

// Only this function is compiled for AVX2; the processor is asked before it
// is called. Made for each count of classes, so that their loop unrolls, and
// for how many first classes own one bit each from the top down: the mask of
// the class of bit 7 - k is the top bits after a shift by k (2 to 4
// instructions fewer a block and class). With `carry`, it writes a block's
// starts (see find_starts()) instead of its masks.
template <std::size_t count, std::size_t tops, bool starts>
[[gnu::target("avx2")]] void classify_wide(const std::uint8_t* low, const std::uint8_t* high, const std::uint8_t* bits,
                                           const char* chars, std::size_t blocks, std::uint64_t* masks,
                                           std::uint64_t* carry) {
  const __m256i low_table = _mm256_load_si256(reinterpret_cast<const __m256i*>(low));
  const __m256i high_table = _mm256_load_si256(reinterpret_cast<const __m256i*>(high));
  const __m256i half = _mm256_set1_epi8(0x0F);
  // A class's bits, and what added to them (saturating) sets the top bit
  // of a character's bits where any of them is set.
  __m256i wanted[count];
  for (std::size_t k = 0; k < count; ++k) wanted[k] = _mm256_set1_epi8(static_cast<char>(bits[k]));
  const __m256i to_top = _mm256_set1_epi8(0x7F);
  std::uint64_t after = starts ? *carry : 0;
  for (std::size_t b = 0; b < blocks; ++b, chars += 64) {
    __m256i classes[2];
    for (int h = 0; h < 2; ++h) {
      const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(chars + 32 * h));
      const __m256i low_bits = _mm256_shuffle_epi8(low_table, _mm256_and_si256(bytes, half));
      const __m256i high_bits = _mm256_shuffle_epi8(high_table, _mm256_and_si256(_mm256_srli_epi16(bytes, 4), half));
      classes[h] = _mm256_and_si256(low_bits, high_bits);
    }
    std::uint64_t found[count];
    for (std::size_t k = 0; k < count; ++k) {
      std::uint64_t mask = 0;
      for (int h = 0; h < 2; ++h) {
        const __m256i in = k >= tops ? _mm256_adds_epu8(_mm256_and_si256(classes[h], wanted[k]), to_top)
                           : k == 0  ? classes[h]
                                     : _mm256_slli_epi16(classes[h], static_cast<int>(k));
        mask |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(in))} << (32 * h);
      }
      found[k] = mask;
    }
    if constexpr (starts) {
      *masks++ = found[0] & ~((found[count - 1] << 1) | after);
      after = found[count - 1] >> 63;
    } else {
      for (std::size_t k = 0; k < count; ++k) *masks++ = found[k];
    }
  }
  if constexpr (starts) *carry = after;
}

// Calls classify_wide() as made for the classes' count and bits.
template <bool starts>
void classify_as_made(const std::uint8_t* low, const std::uint8_t* high, const std::uint8_t* bits, std::size_t count,
                      const char* chars, std::size_t blocks, std::uint64_t* masks, std::uint64_t* carry) {
  const auto run = [&](auto classes) {
    constexpr std::size_t n = decltype(classes)::value;
    const auto with_tops = [&](auto tops) {
      classify_wide<n, decltype(tops)::value, starts>(low, high, bits, chars, blocks, masks, carry);
    };
    if (bits[0] != 0x80) return with_tops(std::integral_constant<std::size_t, 0>{});
    if (n == 1 || bits[1] != 0x40) return with_tops(std::integral_constant<std::size_t, 1>{});
    with_tops(std::integral_constant<std::size_t, std::min<std::size_t>(n, 2)>{});
  };
  switch (count) {
    case 1:
      return run(std::integral_constant<std::size_t, 1>{});
    case 2:
      return run(std::integral_constant<std::size_t, 2>{});
    case 3:
      if constexpr (!starts) return run(std::integral_constant<std::size_t, 3>{});
      break;
    case 4:
      if constexpr (!starts) return run(std::integral_constant<std::size_t, 4>{});
      break;
    default:
      break;
  }
}

}  // namespace

std::optional<ByteClasses> ByteClasses::make(std::initializer_list<CharSet> classes) {
  if (classes.size() == 0 || classes.size() > max_classes || !__builtin_cpu_supports("avx2")) return std::nullopt;
  ByteClasses tables;
  // Bits are given from the top down, so that a first class of one pair
  // owns the top bit.
  unsigned next_bit = 8;
  for (const CharSet& set : classes) {
    // The low halves that follow each high half in the set; high halves with
    // the same low halves share a bit.
    std::array<std::uint16_t, 16> lows{};
    for (unsigned c = 0; c < 256; ++c) {
      if (set[c]) lows[c >> 4] |= static_cast<std::uint16_t>(1u << (c & 15));
    }
    std::uint8_t class_bits = 0;
    for (unsigned h = 0; h < 16; ++h) {
      if (lows[h] == 0) continue;
      unsigned shared = 16;
      for (unsigned g = 0; g < h; ++g) {
        if (lows[g] == lows[h]) shared = g;
      }
      std::uint8_t bit = 0;
      if (shared < 16) {
        // The bit given to the earlier high half: the one in both tables.
        bit = static_cast<std::uint8_t>(tables.high_[shared] & class_bits);
      } else {
        if (next_bit == 0) return std::nullopt;
        bit = static_cast<std::uint8_t>(1u << --next_bit);
        for (unsigned l = 0; l < 16; ++l) {
          if (lows[h] & (1u << l))
            tables.low_[l] = tables.low_[l + 16] = static_cast<std::uint8_t>(tables.low_[l] | bit);
        }
      }
      tables.high_[h] = tables.high_[h + 16] = static_cast<std::uint8_t>(tables.high_[h] | bit);
      class_bits = static_cast<std::uint8_t>(class_bits | bit);
    }
    tables.bits_[tables.count_++] = class_bits;
  }
  return tables;
}

void ByteClasses::classify(const char* chars, std::size_t blocks, std::uint64_t* masks) const {
  classify_as_made<false>(low_.data(), high_.data(), bits_.data(), count_, chars, blocks, masks, nullptr);
}

void ByteClasses::find_starts(const char* chars, std::size_t blocks, std::uint64_t& carry,
                              std::uint64_t* starts) const {
  assert(count_ <= 2);
  classify_as_made<true>(low_.data(), high_.data(), bits_.data(), count_, chars, blocks, starts, &carry);
}

#else

std::optional<ByteClasses> ByteClasses::make(std::initializer_list<CharSet>) { return std::nullopt; }

void ByteClasses::classify(const char*, std::size_t, std::uint64_t*) const {}

void ByteClasses::find_starts(const char*, std::size_t, std::uint64_t&, std::uint64_t*) const {}

#endif

}  // namespace rfpp
