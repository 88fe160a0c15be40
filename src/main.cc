#include "driver/pipeline.h"

int main(int argc, char** argv) { return rfpp::run_pipeline(argc, argv); }
