// Compiling and moving a full program (999 commands) through the transfer
// logic, without the link: what the station itself adds to every exchange.
#include "common/Clock.h"
#include "common/ShellModel.h"
#include "program/CommandRecord.h"
#include "program/ProgramBuffer.h"
#include "transfer/Compiler.h"
#include "transfer/KompilacjaModel.h"
#include "transfer/ProgramTransfer.h"
#include "transfer/TransferPorts.h"
#include "device/DevicePorts.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QLocale>

using namespace kv512;

namespace {

// A clock that never moves: elapsed time is always 0, `now` is one fixed moment, and sleeps return
// at once, so no iteration waits and every stamp is the same.
class StillClock : public Clock
{
public:
    qint64 elapsedMs() const override { return 0; }
    QDateTime now() const override { return QDateTime(QDate(2026, 3, 5), QTime(9, 7, 3)); }
    void sleepMs(int) override {}
};

// A program port that sends nothing and always reports connected. Each call adds one to `frames`
// and keeps its message code in `last`, so `BM_Write999` can report frames per write.
class CountingLink : public ProgramPort
{
public:
    long frames = 0;
    std::uint8_t last = 0;
    bool connected() const override { return true; }
    void beginWrite(const HeaderBlock &) override { count(MsgWriteBegin); }
    void writeRecord(const CommandBlock &) override { count(MsgWriteRecord); }
    void endTransfer() override { count(MsgTransferEnd); }
    void beginRead() override { count(MsgReadBegin); }
    void readRecord(int) override { count(MsgReadRecord); }
    void startProgram() override { count(MsgProgramStart); }
    void stopProgram() override { count(MsgProgramStop); }
    void count(std::uint8_t code)
    {
        ++frames;
        last = code;
    }
};

// A transfer host over a plain `ProgramBuffer`. `askSaveAndClear` empties the program and always
// agrees, so nothing stops for a question.
class Host : public TransferHost
{
public:
    ShellModel shell;
    ProgramBuffer program;
    ProgramBuffer &programBuffer() override { return program; }
    bool askSaveAndClear() override
    {
        program.clear();
        return true;
    }
    void reloadInputJumpControls() override {}
    void printProgram() override {}
};

// On an empty buffer this gives 999 commands. Five setup commands go to motor 1. Then, while the
// count is below 998, an odd count adds `GoTo` on motor 1 and an even count adds `WaitMotor` with
// motor 4; the first added is `GoTo` at count 5. A final `End` makes 999.
void fullProgram(ProgramBuffer &p)
{
    const std::uint8_t setup[] = {CmdDriver, CmdVmin, CmdVmax, CmdAmax, CmdEnable};
    for (std::uint8_t t : setup) {
        p.appendRecord(t, 1);
        p.commitAppend();
    }
    while (p.commandCount() < 998) {
        p.appendRecord(p.commandCount() % 2 ? CmdGoTo : CmdWaitMotor, p.commandCount() % 2 ? 1 : 4);
        p.commitAppend();
    }
    p.appendRecord(CmdEnd, ControllerMotor);
    p.commitAppend();
}

void BM_Compile999(benchmark::State &state)
{
    ProgramBuffer p;
    fullProgram(p);
    // Taken once, so every compile is stamped with the same moment.
    const QDateTime now = StillClock().now();
    for (auto _ : state) {
        // Default-constructed input jump controls, unlike the CLI, which derives them from the
        // program.
        CompileReport r = compileProgram(p, {}, now);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_Compile999);

void BM_Write999(benchmark::State &state)
{
    Host host;
    fullProgram(host.program);
    CountingLink link;
    StillClock clock;
    ClockTenthsTimer timer(clock);
    KompilacjaModel window;
    ProgramTransfer transfer(host, host.shell, link, window, timer, clock);
    window.setDownloadAvailable(true);
    for (auto _ : state) {
        transfer.startWrite();
        // `i` runs from 0 to 999: 1000 acknowledgements after one `startWrite`, all with no reply
        // bytes.
        for (int i = 0; i <= 999; ++i)
            transfer.onWriteAck(nullptr, 0);
    }
    // `frames` accumulates over every iteration, so dividing by the iteration count gives the
    // frames of one write.
    state.counters["frames"] = double(link.frames) / double(state.iterations());
}
BENCHMARK(BM_Write999);

void BM_Read999(benchmark::State &state)
{
    Host host;
    CountingLink link;
    StillClock clock;
    ClockTenthsTimer timer(clock);
    KompilacjaModel window;
    ProgramTransfer transfer(host, host.shell, link, window, timer, clock);
    // Only the leading bytes are set and the rest are zero. The loop then writes each k into bytes
    // 1 and 2 of the block, high byte first.
    std::uint8_t header[23] = {4, 0x03, 0xE7};
    std::uint8_t block[13] = {4, 0, 0, CmdGoTo, 1};
    for (auto _ : state) {
        transfer.startRead();
        transfer.onHeaderReply(header, 23);
        for (int k = 1; k <= 999; ++k) {
            block[1] = std::uint8_t(k >> 8);
            block[2] = std::uint8_t(k);
            transfer.onCommandBlock(block, 13);
        }
    }
    // Checked once after all iterations: the buffer left by the last read must hold 999 commands,
    // otherwise the run is reported as an error.
    if (host.program.commandCount() != 999)
        state.SkipWithError("read incomplete");
}
BENCHMARK(BM_Read999);

} // namespace

int main(int argc, char **argv)
{
    // Qt objects in the transfer code need an application object. The locale is set before any
    // text is formatted.
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
