// Writing a 999-command program into the simulated indexer and reading it
// back, through the whole station (buttons, transfer window, link, Linux
// serial driver) and kv512-sim on its pseudo-terminal in a process of its
// own; once with the simulator at the 111111-baud wire rate, once without.
//
// Each iteration times the write (DownloadButton to "Programowanie
// zakończone SUKCESEM") and the read (ReadProgramButton to "Odczyt zakonczony
// SUKCESEM") on the wall clock and reports them beside the wire limit: every
// byte of every frame of both exchanges at 10 bits a byte. The simulator
// time-stamps the station's turn-around (its last byte written to the first
// byte of the station's next frame read) and reports its median and 99th
// percentile when it stops.
#include "app/Main.h"
#include "app/MainEditing.h"
#include "app/MainLink.h"
#include "app/Station.h"
#include "common/Dialogs.h"
#include "link/LinuxSerialD2xx.h"
#include "link/UsbLink.h"
#include "transfer/Kompilacja.h"

#include "BenchSupport.h"
#include "SimulatorProcess.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>

#include <csignal>
#include <memory>

using namespace kv512;

namespace {

constexpr int Commands = ProgramBuffer::Capacity;
constexpr double BitsPerByte = 10.0;
constexpr double Baud = 111111.0;
constexpr int FrameOverhead = 9; // sync, length, code, status, sum

// Bytes on the wire, both directions, of one exchange each way.
constexpr int writeBytes()
{
    const int sent = (FrameOverhead + 23) + Commands * (FrameOverhead + 13) + (FrameOverhead + 1);
    const int replies = (Commands + 1) * (FrameOverhead + 3) + (FrameOverhead + 1);
    return sent + replies;
}
constexpr int readBytes()
{
    const int sent = (FrameOverhead + 1) + Commands * (FrameOverhead + 3) + (FrameOverhead + 1);
    const int replies = (FrameOverhead + 23) + Commands * (FrameOverhead + 13) + (FrameOverhead + 1);
    return sent + replies;
}
constexpr double wireSeconds(int bytes)
{
    return bytes * BitsPerByte / Baud;
}

// kv512-sim's turn-around report, printed when it stops: median and 99th
// percentile in microseconds, the sum of all in seconds; -1 when it gave none.
struct Turnaround
{
    double median = -1, p99 = -1, totalSeconds = -1;
};
Turnaround turnaroundIn(const QString &printed)
{
    static const QRegularExpression report(
        QStringLiteral("median (\\d+) us, p99 (\\d+) us, max \\d+ us, total (\\d+) us"));
    const QRegularExpressionMatch m = report.match(printed);
    if (!m.hasMatch())
        return {};
    return {m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble() / 1e6};
}

CommandRecord record(std::uint8_t type, std::uint8_t motor, std::int32_t a = 0, std::int32_t b = 0)
{
    return CommandRecord::make(type, motor, a, b);
}

// Motor set-up, then moves, waits and outputs up to the 999th command, end.
void composeFullProgram(ProgramBuffer &b)
{
    b.clear();
    auto add = [&b](const CommandRecord &r) {
        const int at = b.appendRecord(r.type(), r.motor());
        b.setRecord(at, r);
        b.commitAppend();
    };
    CommandRecord drv = record(CmdDriver, 1, 0, 200);
    drv.setP(4, 8);
    add(drv);
    add(record(CmdVmin, 1, 500));
    add(record(CmdVmax, 1, 2000));
    add(record(CmdAmax, 1, 5000));
    CommandRecord enable = record(CmdEnable, ControllerMotor);
    enable.setP(1, 1);
    add(enable);
    for (int i = 0; b.commandCount() < Commands - 1; ++i) {
        switch (i % 4) {
        case 0:
            add(record(CmdGoTo, 1, (i % 2 ? -1 : 1) * 10 * i));
            break;
        case 1: {
            CommandRecord wait = record(CmdWaitMotor, ControllerMotor);
            wait.setP(1, 1);
            add(wait);
            break;
        }
        case 2: {
            CommandRecord out = record(CmdSetOut, ControllerMotor);
            out.setP(1, std::uint8_t(1 + i % 9));
            out.setP(2, std::uint8_t(i % 2));
            add(out);
            break;
        }
        default:
            add(record(CmdWaitMs, ControllerMotor, i));
            break;
        }
    }
    add(record(CmdEnd, ControllerMotor));
}

// Runs the station's event loop until `done` holds; false after `limitMs`.
template <typename Done> bool runUntil(Done done, int limitMs = 120000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limitMs)
            return false;
        // Blocks until something happens: bytes on the port wake the link.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void BM_WriteAndReadBack999(benchmark::State &state)
{
    const bool paced = state.range(0) != 0;
    bench::SimulatorProcess sim(QStringLiteral(KV512_SIM_BINARY),
                                paced ? QStringList{QStringLiteral("--turnaround"), QStringLiteral("--pace")}
                                      : QStringList{QStringLiteral("--turnaround")});
    if (!sim.waitForAnnouncement()) {
        state.SkipWithError("kv512-sim did not announce its device");
        return;
    }
    bench::NoDialogs dialogs;
    d2xx::LinuxSerialD2xx::Roots roots;
    roots.virtualFolder = QFile::encodeName(sim.devicesDir()).toStdString();
    Station station(dialogs, std::make_unique<d2xx::LinuxSerialD2xx>(roots));
    TFMain &m = station.main();
    TFKompilacja &window = *station.main().FKompilacja;
    m.show();
    m.ConnectButton->click();
    if (!m.link->usb().connected()) {
        state.SkipWithError("the station could not open the simulator's port");
        return;
    }
    auto *download = window.findChild<QToolButton *>(QStringLiteral("DownloadButton"));

    ProgramBuffer program;
    composeFullProgram(program);
    double writeTotal = 0;
    double readTotal = 0;

    for (auto _ : state) {
        m.buffer = program;
        m.editing->reloadInputJumpControls();
        m.PrintProgram();
        m.WriteProgramButton->click();
        if (!download->isEnabled()) {
            state.SkipWithError("the program did not compile");
            return;
        }

        QElapsedTimer clock;
        clock.start();
        download->click();
        if (!runUntil([&] { return window.logText().endsWith(QStringLiteral("Programowanie zakończone SUKCESEM")); })) {
            state.SkipWithError("the write did not finish");
            return;
        }
        const double writeSeconds = clock.nsecsElapsed() / 1e9;

        clock.restart();
        m.ReadProgramButton->click(); // New asks; NoDialogs answers No
        if (!runUntil([&] { return window.logText().endsWith(QStringLiteral("Odczyt zakonczony SUKCESEM")); })) {
            state.SkipWithError("the read did not finish");
            return;
        }
        const double readSeconds = clock.nsecsElapsed() / 1e9;
        if (!(m.buffer == program)) {
            state.SkipWithError("the program read back differs from the one written");
            return;
        }
        // Let the indexer's answer to the end frame arrive before the next round.
        runUntil([&] { return m.isEnabled(); }, 5000);

        writeTotal += writeSeconds;
        readTotal += readSeconds;
        state.SetIterationTime(writeSeconds + readSeconds);
    }

    const double n = double(state.iterations());
    const double wireWrite = wireSeconds(writeBytes());
    const double wireRead = wireSeconds(readBytes());
    state.counters["write_s"] = writeTotal / n;
    state.counters["read_s"] = readTotal / n;
    state.counters["wire_write_s"] = wireWrite;
    state.counters["wire_read_s"] = wireRead;
    state.counters["x_wire"] = (writeTotal + readTotal) / n / (wireWrite + wireRead);
    m.closeLink();
    // The station's share of the time beside the wire's: every turn-around
    // of the run (connecting included).
    const Turnaround turn = turnaroundIn(sim.stop());
    state.counters["turn_median_us"] = turn.median;
    state.counters["turn_p99_us"] = turn.p99;
    state.counters["turn_total_s"] = turn.totalSeconds;
}

} // namespace

BENCHMARK(BM_WriteAndReadBack999)
    ->ArgName("paced")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("wire limit at 111111 baud, 10 bits a byte: write %d B = %.3f s, read %d B = %.3f s, "
                "together %.3f s\n",
                writeBytes(), wireSeconds(writeBytes()), readBytes(), wireSeconds(readBytes()),
                wireSeconds(writeBytes() + readBytes()));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
