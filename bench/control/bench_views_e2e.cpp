// What the two monitoring views cost: the station (whole, in this process)
// connected to kv512-sim (a process of its own, not counted) is measured
// twice per iteration over the same stretch of wall time: once idle with
// only the link's poll running, once with the motor view and the
// input/output view open and polling. The counters give both CPU loads
// (percent of one core) and their ratio; the goal is a ratio of 1.3 at most.
#include "app/Main.h"
#include "app/MainControl.h"
#include "app/MainLink.h"
#include "app/Station.h"
#include "control/Podgladsilniki.h"
#include "control/Podgladwejscia.h"
#include "control/StatusMonitors.h"
#include "link/UsbLink.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <ctime>
#include <memory>

using namespace kv512;

namespace {

constexpr int WindowMs = 2000;

double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Runs the event loop for `ms` of wall time; returns the CPU seconds used.
double runFor(int ms)
{
    const double start = cpuSeconds();
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return cpuSeconds() - start;
}

// kv512-sim with a private runtime folder, its EEPROM in memory.
class Simulator
{
public:
    Simulator()
    {
        QFile::setPermissions(m_runtime.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        m_process.setProcessEnvironment(env);
        m_process.setProgram(QStringLiteral(KV512_SIM_BINARY));
        m_process.setArguments({QStringLiteral("--quiet"), QStringLiteral("--no-state")});
        m_process.start();
        m_started = m_process.waitForStarted(5000);
    }
    ~Simulator()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(m_process.processId()), SIGTERM);
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    QString runtime() const { return m_runtime.path(); }
    bool waitForAnnouncement()
    {
        QElapsedTimer t;
        t.start();
        while (m_started && t.elapsed() < 10000) {
            if (!QDir(m_runtime.path() + QStringLiteral("/kv512/devices")).entryList(QDir::Files).isEmpty())
                return true;
            QThread::msleep(20);
        }
        return false;
    }

private:
    QTemporaryDir m_runtime;
    QProcess m_process;
    bool m_started = false;
};

void BM_BothViewsPolling_vsIdleConnected(benchmark::State &state)
{
    Simulator sim;
    if (!sim.waitForAnnouncement()) {
        state.SkipWithError("kv512-sim did not announce itself");
        return;
    }
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(sim.runtime()));
    bench::NoDialogs dialogs;
    Station station(dialogs);
    TFMain &m = station.main();
    m.show();
    m.ConnectButton->click();
    if (!m.link->usb().connected()) {
        state.SkipWithError("the station did not connect");
        return;
    }
    runFor(300);

    int samples = 0;
    QObject::connect(&m.control->motorMonitor(), &MotorMonitor::sampleDecoded, &m, [&samples] { ++samples; });

    double idle = 0, views = 0, wall = 0;
    int polled = 0;
    for (auto _ : state) {
        idle += runFor(WindowMs);

        m.ViweMotorButton->click();
        m.WiewIoButton->click();
        const int before = samples;
        views += runFor(WindowMs);
        polled += samples - before;
        m.FPodgladSilniki->CloseButton->click();
        m.FPodgladWejscia->closeButton->click();
        runFor(200); // the last replies come in
        wall += 2.0 * WindowMs / 1000.0;
        state.SetIterationTime(2.0 * WindowMs / 1000.0);
    }
    const double n = double(state.iterations());
    const double window = WindowMs / 1000.0;
    state.counters["idle_cpu_pct"] = 100.0 * idle / n / window;
    state.counters["views_cpu_pct"] = 100.0 * views / n / window;
    state.counters["ratio"] = idle > 0 ? views / idle : 0.0;
    state.counters["motor_samples_per_s"] = polled / n / window;
    m.DisconnectButton->click();
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
}

} // namespace

BENCHMARK(BM_BothViewsPolling_vsIdleConnected)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(3);

int main(int argc, char **argv)
{
    return kv512::bench::runWidgetBenchmarks(argc, argv);
}
