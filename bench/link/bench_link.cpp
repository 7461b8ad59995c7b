// Receiver throughput and the idle cost of a connected link at rest.
#include "link/FakeD2xx.h"
#include "common/ShellModel.h"
#include "device/DeviceSelection.h"
#include "device/DeviceSession.h"
#include "link/DeviceWatch.h"
#include "link/LinuxSerialD2xx.h"
#include "PtyPeer.h"
#include "link/SteppedTimers.h"
#include "link/UsbLink.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <algorithm>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

using namespace kv512;

namespace {

// A stream the indexer might send while both views poll: motor states,
// input states and acknowledgements.
std::vector<std::uint8_t> replyStream(std::size_t frames)
{
    std::vector<std::uint8_t> stream;
    for (std::size_t i = 0; i < frames; ++i) {
        std::vector<std::uint8_t> f;
        switch (i % 3) {
        case 0:
            f = frame::encode(MsgMotorState, 0, std::vector<std::uint8_t>(19, std::uint8_t(i)));
            break;
        case 1:
            f = frame::encode(MsgIoState, 0, std::vector<std::uint8_t>(18, 1));
            break;
        default:
            f = frame::encode(MsgSetVmax, 0, {2});
            break;
        }
        stream.insert(stream.end(), f.begin(), f.end());
    }
    return stream;
}

void BM_PutByteAndDispatch(benchmark::State &state)
{
    d2xx::FakeD2xx driver;
    SteppedTimers timers;
    ShellModel shell;
    UsbLink link(shell, driver, timers.factory());
    std::uint64_t seen = 0;
    link.setHandler(MsgMotorState, [&](const ReceivedFrame &f) { seen += f.p(1); });
    link.setHandler(MsgIoState, [&](const ReceivedFrame &f) { seen += f.p(17); });
    const auto stream = replyStream(300);
    for (auto _ : state) {
        for (std::uint8_t b : stream)
            link.PutByte(b);
    }
    benchmark::DoNotOptimize(seen);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(stream.size()));
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()) * 300, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PutByteAndDispatch);

// The whole poll: status query, one driver read per byte, receiver, dispatcher.
void BM_PollThroughDriver(benchmark::State &state)
{
    d2xx::FakeD2xx driver;
    SteppedTimers timers;
    ShellModel shell;
    UsbLink link(shell, driver, timers.factory());
    link.ConnectButtonClick();
    const auto stream = replyStream(30);
    for (auto _ : state) {
        state.PauseTiming();
        driver.feed(stream);
        driver.clearCalls();
        state.ResumeTiming();
        link.UsbTimerTimer();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(stream.size()));
}
BENCHMARK(BM_PollThroughDriver);

double cpuSeconds()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// CPU seconds used while the event loop runs for `ms` milliseconds.
double cpuOfEventLoop(int ms)
{
    const double before = cpuSeconds();
    QTimer::singleShot(ms, Qt::PreciseTimer, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    return cpuSeconds() - before;
}

// Idle CPU of a connected link (pseudo-terminal device, nothing arriving)
// beside a bare 1 ms precise timer and beside an event loop that only waits
// on a descriptor (a pipe nobody writes to), measured in turns in the same
// run. Where the port's descriptor drives the poll, the link at rest should
// cost what the bare wait costs, far below the timer.
void BM_IdleCpu_ConnectedLinkVsBareTimer(benchmark::State &state)
{
    const int ms = 2000;
    const int rounds = 2;
    QTemporaryDir runtime;
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());

    double bare = 0, waiting = 0, linked = 0, armed = 0;
    int armedWakes = 0;
    qint64 bareTicks = 0;
    bool descriptorDriven = true;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            {
                QTimer timer;
                timer.setTimerType(Qt::PreciseTimer);
                timer.setInterval(1);
                QObject::connect(&timer, &QTimer::timeout, [&] { ++bareTicks; });
                timer.start();
                bare += cpuOfEventLoop(ms);
            }
            {
                int fds[2] = {-1, -1};
                if (::pipe(fds) != 0) {
                    state.SkipWithError("no pipe");
                    break;
                }
                {
                    QSocketNotifier quiet(fds[0], QSocketNotifier::Read);
                    waiting += cpuOfEventLoop(ms);
                }
                ::close(fds[0]);
                ::close(fds[1]);
            }
            {
                d2xx::PtyPeer peer("Kalvitor KV512");
                d2xx::LinuxSerialD2xx driver;
                ShellModel shell;
                UsbLink link(shell, driver);
                link.ConnectButtonClick();
                if (!link.connected()) {
                    state.SkipWithError("the pseudo-terminal device did not connect");
                    break;
                }
                descriptorDriven = descriptorDriven && link.pollWaitsOnDescriptor();
                linked += cpuOfEventLoop(ms);
                link.Close();
            }
            {
                // The same, with the reconnect watch armed for a device
                // that does not come: it waits on inotify, no timer.
                d2xx::PtyPeer peer("Kalvitor KV512");
                d2xx::LinuxSerialD2xx driver;
                ShellModel shell;
                UsbLink link(shell, driver);
                link.ConnectButtonClick();
                DeviceWatch watch;
                watch.arm("KVS-AWAITED");
                QCoreApplication::processEvents();
                armed += cpuOfEventLoop(ms);
                armedWakes += watch.wakes();
                link.Close();
            }
        }
    }
    qputenv("XDG_RUNTIME_DIR", saved);
    const double wall = rounds * ms / 1000.0;
    state.counters["bare_timer_cpu_%"] = 100.0 * bare / wall;
    state.counters["descriptor_wait_cpu_%"] = 100.0 * waiting / wall;
    state.counters["linked_cpu_%"] = 100.0 * linked / wall;
    state.counters["ratio"] = bare > 0 ? linked / bare : 0;
    state.counters["watch_armed_cpu_%"] = 100.0 * armed / wall;
    state.counters["watch_armed_ratio"] = bare > 0 ? armed / bare : 0;
    state.counters["watch_wakes"] = armedWakes;
    state.counters["bare_ticks/s"] = double(bareTicks) / wall;
    state.counters["descriptor_driven"] = descriptorDriven ? 1 : 0;
}
BENCHMARK(BM_IdleCpu_ConnectedLinkVsBareTimer)->Iterations(1)->Unit(benchmark::kSecond);

// From the moment a vanished device is announced again (a new pseudo-
// terminal, the same serial number) to the station's link being up: the
// watch woken by inotify, the list read, the port opened. Median and 95th
// percentile over the rounds, in milliseconds.
void BM_ReturnToLinkUp(benchmark::State &state)
{
    QTemporaryDir runtime;
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    std::vector<double> ms;
    {
        d2xx::LinuxSerialD2xx driver;
        ShellModel shell;
        UsbLink link(shell, driver);
        DeviceSession session(link, shell);
        DeviceSelection selection(session, driver, shell);
        selection.setAutoReconnect(true);
        auto peer = std::make_unique<d2xx::PtyPeer>("Kalvitor KV512", "KVS-BENCH");
        selection.ConnectButtonClick();
        for (auto _ : state) {
            if (!link.connected()) {
                state.SkipWithError("the device did not link");
                break;
            }
            peer->close();   // unplugged: the hang-up ends the link
            QElapsedTimer gone;
            gone.start();
            while (link.connected() && gone.elapsed() < 5000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            QCoreApplication::processEvents();   // the watch's first look
            QElapsedTimer t;
            peer = std::make_unique<d2xx::PtyPeer>("Kalvitor KV512", "KVS-BENCH");
            t.start();
            while (!link.connected() && t.elapsed() < 5000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            ms.push_back(double(t.nsecsElapsed()) / 1e6);
        }
    }
    qputenv("XDG_RUNTIME_DIR", saved);
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p95_ms"] = ms[std::min(ms.size() - 1, std::size_t(double(ms.size()) * 0.95))];
    state.counters["max_ms"] = ms.back();
}
BENCHMARK(BM_ReturnToLinkUp)->Iterations(200)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
