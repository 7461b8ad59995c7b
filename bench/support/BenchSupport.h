#pragma once

#include "program/ProgramBuffer.h"

namespace kv512::bench {

// 999 commands of mixed types and motors: every column of the listing and
// most value texts are exercised.
ProgramBuffer mixedProgram();

// Runs the benchmarks named on the command line inside a QApplication
// (offscreen unless a platform is set), under the operators' Polish locale.
int runWidgetBenchmarks(int argc, char **argv);

} // namespace kv512::bench
