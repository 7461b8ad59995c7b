// What the motion plot costs. PlotAppend: one sample appended and the plot
// brought up to date (and painted) with ten minutes of history, 6000 samples
// of six series, in the 10 min window (the mean over many samples, so the
// window's step every 12 s is counted in). PlotOpen: the station (whole, in this process) polling
// kv512-sim with the motor view open, measured over the same stretch of wall
// time with and without the plot window open on a full history in the
// 10 min window (after the opening's one full drawing, counted apart); the
// goal is a ratio of 1.5 at most.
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
#include "StationOnSimulator.h"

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
    // The history first: a hidden plot draws nothing, showing it draws once.
    fillTenMinutes(recorder, 0);
    TFWykresRuchu plot(recorder, dialogs);
    plot.resize(900, 600);
    plot.WindowBox->setCurrentIndex(2); // 10 min
    plot.show();
    QCoreApplication::processEvents();
    int i = 0;
    for (auto _ : state) {
        ++i;
        recorder.record(moving(i), 100 * qint64(i));
        QCoreApplication::processEvents(); // the scene's update and the paint
    }
    state.counters["samples"] = double(recorder.samples().size() * 6);
    double drawn = 0;
    for (const PlotLines::Stretch &s : plot.lines().stretches())
        for (const auto &points : s.points)
            drawn += double(points.size());
    state.counters["drawn_points"] = drawn;
}

constexpr int WindowMs = 5000;
constexpr int SettleMs = 300;

void BM_PlotOpen_vsMotorViewAlone(benchmark::State &state)
{
    bench::StationOnSimulator desk(QStringLiteral(KV512_SIM_BINARY));
    if (desk.error()) {
        state.SkipWithError(desk.error());
        return;
    }
    TFMain &m = desk.main();
    // Ten minutes already seen, ending now.
    fillTenMinutes(m.control->motionRecorder(), 0); // the station's clock started before
    m.ViweMotorButton->click();
    bench::runFor(300);

    double alone = 0, plotted = 0, opening = 0;
    for (auto _ : state) {
        alone += bench::runFor(WindowMs);
        // Opening draws the whole history once; the steady cost is measured
        // after it.
        const double start = bench::cpuSeconds();
        m.FPodgladSilniki->PlotButton->click();
        // The window box's entry: 1 is 60 s (the default), 2 is 10 min.
        auto *plot = dynamic_cast<TFWykresRuchu *>(m.control->plotWindow());
        plot->WindowBox->setCurrentIndex(int(state.range(0)));
        opening += bench::cpuSeconds() - start + bench::runFor(SettleMs);
        plotted += bench::runFor(WindowMs);
        plot->hide();
        state.SetIterationTime(2.0 * WindowMs / 1000.0);
    }
    const double n = double(state.iterations());
    const double window = WindowMs / 1000.0;
    state.counters["view_cpu_pct"] = 100.0 * alone / n / window;
    state.counters["view_and_plot_cpu_pct"] = 100.0 * plotted / n / window;
    state.counters["ratio"] = alone > 0 ? plotted / alone : 0.0;
    state.counters["opening_ms"] = 1000.0 * opening / n;
}

} // namespace

BENCHMARK(BM_PlotAppend_TenMinutesOfSixSeries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlotOpen_vsMotorViewAlone)
    ->ArgName("window")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kSecond)
    ->UseManualTime()
    ->Iterations(3);

int main(int argc, char **argv)
{
    return kv512::bench::runWidgetBenchmarks(argc, argv);
}
