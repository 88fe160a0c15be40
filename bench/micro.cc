// Microbenchmarks of the scanner and the writer on an in-memory source of many
// functions with refinements, so a change's effect shows without the process.
#include <benchmark/benchmark.h>

#include <string>

#include "expand/refinement_index.h"
#include "expand/translate.h"
#include "source/scanner.h"
#include "util/output_buffer.h"

namespace {

// Whole functions are appended until the text holds at least the requested bytes, so it overshoots
// by less than one function, and 0 gives an empty text. The counter keeps function names apart
// (compute_0, compute_1), while the refinement names repeat in each function. add_value is used
// inside accumulate, so expansion goes two levels deep.
std::string many_functions(std::size_t bytes) {
  std::string text;
  for (int i = 0; text.size() < bytes; ++i) {
    const std::string n = std::to_string(i);
    text += "// function " + n + "\nint compute_" + n +
            "(int n, const int* values)\n{\n    int total = 0;\n    initialise\n"
            "    accumulate\n    return total;\n.initialise\n    total = n % 7; /* start */\n.\n"
            ".accumulate\n    for (int k = 0; k < n; ++k) {\n        add_value\n    }\n.\n"
            ".add_value total += values[k] * 3 + 'x';.\n}\n\n";
  }
  return text;
}

const std::string& source() {
  // Built once, on the first call, and shared by the three benchmarks: at least 4 << 20 = 4194304
  // bytes.
  static const std::string text = many_functions(std::size_t{4} << 20);
  return text;
}

void BM_Scan(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(rfpp::scan_text(source()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source().size()));
}
BENCHMARK(BM_Scan)->Unit(benchmark::kMillisecond);

void BM_Index(benchmark::State& state) {
  // Scanning before the loop leaves only the building of the index in the measured time.
  const rfpp::Result<rfpp::SourceModel> scanned = rfpp::scan_text(source());
  for (auto _ : state) benchmark::DoNotOptimize(rfpp::RefinementIndex(scanned.value));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source().size()));
}
BENCHMARK(BM_Index)->Unit(benchmark::kMillisecond);

void BM_Write(benchmark::State& state) {
  const rfpp::Result<rfpp::SourceModel> scanned = rfpp::scan_text(source());
  const rfpp::RefinementIndex index(scanned.value);
  for (auto _ : state) {
    rfpp::OutputBuffer out;
    benchmark::DoNotOptimize(rfpp::expand_plain(index, out));
  }
  // The rate counts bytes of source, not bytes of expanded output.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source().size()));
}
BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
