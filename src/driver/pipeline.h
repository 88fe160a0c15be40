#pragma once

namespace rfpp {

// One run of rfpp: reads the command line, then scans, checks, expands,
// compiles and filters. Returns the process's exit status: 0 when every stage
// completed and the compiler printed nothing, else 1.
int run_pipeline(int argc, char** argv);

}  // namespace rfpp
