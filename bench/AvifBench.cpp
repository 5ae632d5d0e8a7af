#include <benchmark/benchmark.h>

#include "imagelib/FileTypes.h"

BENCHMARK_MAIN();
