// Microbenchmarks of the scanner and the writer on an in-memory source of many
// functions with refinements, so a change's effect shows without the process.
#include <benchmark/benchmark.h>

#include <string>

#include "driver/block_kernels.h"
#include "expand/line_map.h"
#include "expand/writer.h"
#include "source/scanner.h"

namespace {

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
  static const std::string text = many_functions(std::size_t{4} << 20);
  return text;
}

// Argument 1: the widest block kernels the processor runs; 0: the portable ones.
void BM_Scan(benchmark::State& state) {
  rfpp::use_portable_block_kernels(state.range(0) == 0);
  for (auto _ : state) benchmark::DoNotOptimize(rfpp::scan_text(source()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source().size()));
}
BENCHMARK(BM_Scan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ScanOneByOne(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(rfpp::scan_text_one_by_one(source()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source().size()));
}
BENCHMARK(BM_ScanOneByOne)->Unit(benchmark::kMillisecond);

void BM_Write(benchmark::State& state) {
  rfpp::use_portable_block_kernels(state.range(0) == 0);
  rfpp::scan_text(source());
  for (auto _ : state) {
    rfpp::output_file = rfpp::OutputFile{};
    benchmark::DoNotOptimize(rfpp::expand_source());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source().size()));
}
BENCHMARK(BM_Write)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
