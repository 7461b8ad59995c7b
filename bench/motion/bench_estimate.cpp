// kv512 estimate and the program preview: a full program of 999 commands,
// an outer counter loop round 164 moves with their waits and outputs,
// repeated until it has run about ten minutes of machine time. Target: at
// most 100 ms an estimate.

#include "motion/Estimate.h"
#include "protocol/CommandTypes.h"

#include <benchmark/benchmark.h>


using namespace kv512;
using motion::StoredProgram;

namespace {

StoredProgram::Record rec(int type, int motor, std::int32_t a = 0, std::int32_t b = 0)
{
    return motion::recordOf(type, motor, a, b);
}

StoredProgram::Record flags(int type, int p1, int p2 = 0, int p3 = 0)
{
    StoredProgram::Record r = rec(type, ControllerMotor);
    r[2] = std::uint8_t(p1);
    r[3] = std::uint8_t(p2);
    r[4] = std::uint8_t(p3);
    return r;
}

// 12 lines of set-up, the counter, 164 times six lines (a move, its wait,
// an output pulse of 20 ms, a test of input 3), the loop's jump, the end.
StoredProgram program(std::uint32_t passes)
{
    StoredProgram p;
    auto add = [&p](const StoredProgram::Record &r) { p.records[std::size_t(p.count++)] = r; };
    for (int m = 1; m <= 3; ++m) {
        add(rec(CmdDriver, m, 8, 200));
        add(rec(CmdVmin, m, 100));
        add(rec(CmdVmax, m, 2000 + 500 * m));
        add(rec(CmdAmax, m, 10000));
    }
    add(rec(CmdCounter, ControllerMotor, std::int32_t(passes - 1)));
    const int body = p.count + 1;
    for (int i = 0; i < 164; ++i) {
        const int m = i % 3 + 1;
        add(rec(CmdGoTo, m, (i / 3) % 2 == 0 ? 1600 * (1 + i % 4) : 0));
        add(flags(CmdWaitMotor, m == 1, m == 2, m == 3));
        add(flags(CmdSetOut, 1 + i % 7, 1));
        add(rec(CmdWaitMs, ControllerMotor, 20));
        add(flags(CmdSetOut, 1 + i % 7, 0));
        StoredProgram::Record in = rec(CmdInputJump, ControllerMotor, 999);
        in[6] = 3;
        in[7] = 1;
        add(in);
    }
    add(rec(CmdCounterJump, ControllerMotor, body));
    add(rec(CmdEnd, ControllerMotor));
    return p;
}

// The fewest passes that make ten minutes.
StoredProgram tenMinutes()
{
    std::uint32_t passes = 1;
    while (motion::estimate(program(passes)).endMicros < std::int64_t(600) * 1000000)
        ++passes;
    return program(passes);
}

} // namespace

static void BM_Estimate999TenMinutes(benchmark::State &state)
{
    const StoredProgram p = tenMinutes();
    motion::EstimateResult r;
    for (auto _ : state) {
        r = motion::estimate(p);
        benchmark::DoNotOptimize(r.endMicros);
    }
    state.counters["commands"] = p.count;
    state.counters["machine_s"] = double(r.endMicros) / 1e6;
}
BENCHMARK(BM_Estimate999TenMinutes)->Unit(benchmark::kMillisecond);

// The preview's run: the same with a sample of the motors every 10 ms.
static void BM_Preview999TenMinutes(benchmark::State &state)
{
    const StoredProgram p = tenMinutes();
    motion::EstimateOptions o;
    o.sampleEveryMs = 10;
    motion::EstimateResult r;
    for (auto _ : state) {
        r = motion::estimate(p, o);
        benchmark::DoNotOptimize(r.samples.data());
    }
    state.counters["samples"] = double(r.samples.size());
}
BENCHMARK(BM_Preview999TenMinutes)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
