#pragma once

#include <cstddef>
#include <cstdint>

namespace rfpp {

// Masks over blocks of 64 characters, bit i for the block's character i,
// computed with the widest vector instructions the processor has. The
// scanner and the writer pass over the whole text through these.

// The characters the scanner's rules react to, one mask each.
struct ScanClasses {
  std::uint64_t newline;
  std::uint64_t double_quote;
  std::uint64_t single_quote;
  std::uint64_t slash;
  std::uint64_t open_brace;
  std::uint64_t close_brace;
  std::uint64_t dot;
  std::uint64_t backslash;
};

// Which pairs of characters may begin a name, for a test of 64 positions at
// once: a pair (c, d) passes when first[c] and second[d] share a bit (only
// the low seven bits of c and d are looked at). A filter only: it passes
// every pair that begins a name, and others.
struct PairFilter {
  unsigned char first[128];
  unsigned char second[128];
};

struct BlockKernels {
  void (*scan_classes)(const char* block, ScanClasses& classes);
  std::uint64_t (*newlines)(const char* block);
  std::size_t (*newline_count)(const char* block);
  // ASCII letters, digits and '_'.
  std::uint64_t (*identifier_chars)(const char* block);
  // The positions whose character and the next pass `filter`; `block` must
  // have 65 characters. The portable kernel passes every position.
  std::uint64_t (*filtered_pairs)(const char* block, const PairFilter& filter);
};

// The kernels in use: the widest this processor runs, unless
// use_portable_block_kernels chose the ones every processor runs.
inline const BlockKernels* block_kernels = nullptr;

// Whether the processor runs wider kernels than the portable ones.
bool wide_block_kernels_available();

// Chooses the portable kernels (true) or the widest available (false); both
// give the same masks. The first use of the kernels chooses the widest.
void use_portable_block_kernels(bool portable);

inline const BlockKernels& kernels() {
  if (block_kernels == nullptr) use_portable_block_kernels(false);
  return *block_kernels;
}

}  // namespace rfpp
