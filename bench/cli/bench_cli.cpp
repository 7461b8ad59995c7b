// `kv512 write --verify` of a 999-command program into kv512-sim, both as
// processes of their own, the simulator once at the 111111-baud wire rate
// (--pace) and once without. The wall time of the whole command (process
// start, device scan, write, read-back, comparison) is set beside the wire
// limit: every byte of every frame of the write and the read-back at 10 bits
// a byte.
#include "files/ProgramFile.h"
#include "program/ProgramBuffer.h"

#include "SimulatorProcess.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

using namespace kv512;

namespace {

constexpr int Commands = ProgramBuffer::Capacity;
constexpr int FrameOverhead = 9; // sync, length, code, status, sum

// Write: header, N blocks and the end frame, answered by N + 1
// acknowledgements and the end. Read-back: request, N block requests and the
// end, answered by the header, N blocks and the end.
constexpr int wireBytes()
{
    const int write = (FrameOverhead + 23) + Commands * (FrameOverhead + 13) + (FrameOverhead + 1)
                      + (Commands + 1) * (FrameOverhead + 3) + (FrameOverhead + 1);
    const int readBack = (FrameOverhead + 1) + Commands * (FrameOverhead + 3) + (FrameOverhead + 1)
                         + (FrameOverhead + 23) + Commands * (FrameOverhead + 13) + (FrameOverhead + 1);
    return write + readBack;
}
constexpr double wireSeconds()
{
    return wireBytes() * 10.0 / 111111.0;
}

// Set-up, then waits of distinct lengths up to the 999th command, end.
ProgramBuffer fullProgram()
{
    ProgramBuffer b;
    const auto add = [&b](CommandRecord r) {
        const int at = b.appendRecord(r.type(), r.motor());
        b.setRecord(at, r);
        b.commitAppend();
    };
    CommandRecord drv = CommandRecord::make(CmdDriver, 1, 0, 200);
    drv.setP(4, 8);
    add(drv);
    add(CommandRecord::make(CmdVmin, 1, 500));
    add(CommandRecord::make(CmdVmax, 1, 2000));
    add(CommandRecord::make(CmdAmax, 1, 5000));
    CommandRecord enable = CommandRecord::make(CmdEnable, ControllerMotor);
    enable.setP(1, 1);
    add(enable);
    while (b.commandCount() < Commands - 1)
        add(CommandRecord::make(CmdWaitMs, ControllerMotor, b.commandCount() * 7));
    add(CommandRecord::make(CmdEnd, ControllerMotor));
    return b;
}

void BM_WriteVerify999(benchmark::State &state)
{
    const bool paced = state.range(0) != 0;
    bench::SimulatorProcess sim(QStringLiteral(KV512_SIM_BINARY),
                                paced ? QStringList{QStringLiteral("--pace")} : QStringList{});
    if (!sim.waitForAnnouncement()) {
        state.SkipWithError("kv512-sim did not announce its device");
        return;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), sim.runtime());
    const QString file = sim.runtime() + QStringLiteral("/program.pri");
    if (ProgramFile::write(file, fullProgram()) != ProgramFile::Status::Ok) {
        state.SkipWithError("cannot write the program file");
        return;
    }

    double total = 0;
    for (auto _ : state) {
        QProcess kv512;
        kv512.setProcessEnvironment(env);
        QElapsedTimer clock;
        clock.start();
        kv512.start(QStringLiteral(KV512_BINARY), {QStringLiteral("write"), QStringLiteral("--verify"), file});
        if (!kv512.waitForFinished(120000) || kv512.exitCode() != 0) {
            state.SkipWithError(("kv512 write --verify failed: " + kv512.readAllStandardError()).constData());
            break;
        }
        const double seconds = clock.nsecsElapsed() / 1e9;
        total += seconds;
        state.SetIterationTime(seconds);
    }
    sim.stop();

    const double n = double(state.iterations());
    state.counters["wall_s"] = total / n;
    state.counters["wire_s"] = wireSeconds();
    state.counters["x_wire"] = total / n / wireSeconds();
}

} // namespace

BENCHMARK(BM_WriteVerify999)
    ->ArgName("paced")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    QCoreApplication app(argc, argv);
    std::printf("wire limit at 111111 baud, 10 bits a byte: write and read-back %d B = %.3f s\n", wireBytes(),
                wireSeconds());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
