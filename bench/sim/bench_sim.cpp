// Cost of the simulator's work per real millisecond and per transfer, so
// that its 1 ms real-time loop stays far inside its budget.

#include "protocol/FrameCodec.h"
#include "sim/IndexerSim.h"

#include <benchmark/benchmark.h>

using kv512::sim::Eeprom;
using kv512::sim::IndexerSim;

namespace {

Eeprom::Record rec(int type, int motor, std::int32_t a = 0, std::int32_t b = 0)
{
    return kv512::motion::recordOf(type, motor, a, b);
}

} // namespace

// Header, 999 command blocks and the end, each answered (in memory only).
static void BM_WriteTransfer999(benchmark::State &state)
{
    for (auto _ : state) {
        IndexerSim sim;
        std::vector<std::uint8_t> header(23, 0);
        header[0] = 4;
        header[1] = 0x03;
        header[2] = 0xE7;
        sim.receive(kv512::frame::encode(16, 0, header));
        std::size_t out = sim.takeOutput().size();
        for (int k = 1; k <= 999; ++k) {
            std::vector<std::uint8_t> block{4, std::uint8_t(k >> 8), std::uint8_t(k & 0xFF), 6, 4, 0, 0, 0, 1, 0, 0, 0, 0};
            sim.receive(kv512::frame::encode(17, 0, block));
            out += sim.takeOutput().size();
        }
        sim.receive(kv512::frame::encode(18, 0, {4}));
        out += sim.takeOutput().size();
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_WriteTransfer999)->Unit(benchmark::kMillisecond);

// One simulated second: a program looping with three motors moving and a
// line report every millisecond.
static void BM_RunningSecond(benchmark::State &state)
{
    IndexerSim sim;
    Eeprom e;
    const std::vector<Eeprom::Record> prog = {
        rec(17, 1, 8, 200), rec(17, 2, 8, 200), rec(17, 3, 8, 200), rec(2, 1, 3000), rec(2, 2, 3000),
        rec(2, 3, 3000),    rec(8, 1, 100000),  rec(8, 2, -100000), rec(3, 3, 1500), rec(6, 4, 1),
        rec(8, 1, 0),       rec(8, 2, 0),       rec(7, 4, 7)};
    for (const auto &r : prog)
        e.records[std::size_t(e.count++)] = r;
    sim.setEeprom(e);
    sim.startProgram();
    for (auto _ : state) {
        sim.step(1000);
        benchmark::DoNotOptimize(sim.takeOutput());
    }
}
BENCHMARK(BM_RunningSecond)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
