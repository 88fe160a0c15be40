/*
 * Runs either the language server or the pipeline.
 */
#include <string_view>

#include "driver/pipeline.h"
#include "server/language_server.h"

int main(int argc, char** argv) {
  // The flag counts only as the sole argument.
  if (argc == 2 && std::string_view(argv[1]) == "--language-server") return rfpp::serve_language(0, 1);
  return rfpp::run_pipeline(argc, argv);
}
