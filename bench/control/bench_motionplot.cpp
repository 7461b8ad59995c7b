// What the motion plot costs. PlotAppend: one sample appended and the plot
// drawn again (and painted) with ten minutes of history, 6000 samples of
// six series. PlotOpen: the station (whole, in this process) polling
// kv512-sim with the motor view open, measured over the same stretch of wall
// time with and without the plot window open on a full history; the goal
// is a ratio of 1.5 at most.
#include "app/Main.h"
#include "app/MainControl.h"
#include "app/MainLink.h"
#include "app/Station.h"
#include "control/MotionSamples.h"
#include "control/Podgladsilniki.h"
#include "control/StatusMonitors.h"
#include "control/Wykresruchu.h"
#include "link/UsbLink.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <csignal>
#include <ctime>

using namespace kv512;

namespace {

MotorState moving(int i)
{
    MotorState s;
    for (int m = 0; m < MotorState::Motors; ++m) {
        s.position[std::size_t(m)] = int(5000 * std::sin(i / (60.0 + 20 * m)));
        s.speed[std::size_t(m)] = float(2.0 * std::cos(i / (60.0 + 20 * m)));
    }
    return s;
}

void fillTenMinutes(MotionRecorder &recorder, qint64 endMs)
{
    for (int i = 0; i < int(MotionSamples::DefaultCapacity); ++i)
        recorder.record(moving(i), endMs - qint64(MotionSamples::DefaultCapacity - std::size_t(i)) * 100);
}

void BM_PlotAppend_TenMinutesOfSixSeries(benchmark::State &state)
{
    MotionRecorder recorder;
    bench::NoDialogs dialogs;
    TFWykresRuchu plot(recorder, dialogs);
    plot.resize(900, 600);
    plot.WindowBox->setCurrentIndex(2); // 10 min
    plot.show();
    fillTenMinutes(recorder, 0);
    QCoreApplication::processEvents();
    int i = 0;
    for (auto _ : state) {
        recorder.record(moving(i), 100 * qint64(++i));
        QCoreApplication::processEvents(); // the scene's update and the paint
    }
    state.counters["points"] = double(recorder.samples().size() * 6);
}

double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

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

constexpr int WindowMs = 2000;

void BM_PlotOpen_vsMotorViewAlone(benchmark::State &state)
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
    // Ten minutes already seen, ending now.
    fillTenMinutes(m.control->motionRecorder(), 0); // the station's clock started before
    m.ViweMotorButton->click();
    runFor(300);

    double alone = 0, plotted = 0;
    for (auto _ : state) {
        alone += runFor(WindowMs);
        m.FPodgladSilniki->PlotButton->click();
        m.control->plotWindow()->WindowBox->setCurrentIndex(2);
        plotted += runFor(WindowMs);
        m.control->plotWindow()->hide();
        state.SetIterationTime(2.0 * WindowMs / 1000.0);
    }
    const double n = double(state.iterations());
    const double window = WindowMs / 1000.0;
    state.counters["view_cpu_pct"] = 100.0 * alone / n / window;
    state.counters["view_and_plot_cpu_pct"] = 100.0 * plotted / n / window;
    state.counters["ratio"] = alone > 0 ? plotted / alone : 0.0;
    m.DisconnectButton->click();
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
}

} // namespace

BENCHMARK(BM_PlotAppend_TenMinutesOfSixSeries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlotOpen_vsMotorViewAlone)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(3);

int main(int argc, char **argv)
{
    return kv512::bench::runWidgetBenchmarks(argc, argv);
}
