/*
 * Measures a full program buffer three ways: read from a file, decoded from bytes in memory, and
 * written to a file. fullProgram builds the one input all three share, and each benchmark prepares
 * its file or bytes before its timed loop.
 */
#include "files/ProgramFile.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace kv512;

namespace {

ProgramBuffer fullProgram()
{
    ProgramBuffer buffer;
    // Every slot up to Capacity is filled the same way: append a GoTo record, set its value, then
    // commit it. Motors cycle 1, 2, 3, and values step by 1000 from -400000, so record 1 is motor
    // 2 at -399000.
    for (int i = 0; i < ProgramBuffer::Capacity; ++i) {
        const int at = buffer.appendRecord(CmdGoTo, std::uint8_t(i % 3 + 1));
        buffer.writeValueA(at, i * 1000 - 400000);
        buffer.commitAppend();
    }
    return buffer;
}

// Opening a 999-command file: read from disk and load into the buffer.
void BM_OpenFullProgramFile(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("full.pri");
    // The file is written once, outside the timed loop. If that fails, the benchmark is skipped
    // instead of timing reads of a missing file.
    if (ProgramFile::write(path, fullProgram()) != ProgramFile::Status::Ok) {
        state.SkipWithError("cannot write the file");
        return;
    }
    ProgramBuffer buffer;
    for (auto _ : state) {
        const auto status = ProgramFile::read(path, buffer);
        benchmark::DoNotOptimize(status);
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(BM_OpenFullProgramFile)->Unit(benchmark::kMicrosecond);

// The parsing part alone.
void BM_DecodeFullProgram(benchmark::State &state)
{
    // Encoding happens once here, so the loop times only the decode into the reused buffer.
    const QByteArray data = ProgramFile::encode(fullProgram());
    ProgramBuffer buffer;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ProgramFile::decode(data, buffer));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DecodeFullProgram)->Unit(benchmark::kMicrosecond);

// Saving a 999-command program (temporary file, flush to disk, rename).
void BM_SaveFullProgramFile(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("full.pri");
    const ProgramBuffer buffer = fullProgram();
    // Each iteration writes over the same path.
    for (auto _ : state)
        benchmark::DoNotOptimize(ProgramFile::write(path, buffer));
}
BENCHMARK(BM_SaveFullProgramFile)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
