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
#include "StationOnSimulator.h"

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

void BM_BothViewsPolling_vsIdleConnected(benchmark::State &state)
{
    bench::StationOnSimulator desk(QStringLiteral(KV512_SIM_BINARY));
    if (desk.error()) {
        state.SkipWithError(desk.error());
        return;
    }
    TFMain &m = desk.main();
    bench::runFor(300);

    int samples = 0;
    QObject::connect(&m.control->motorMonitor(), &MotorMonitor::sampleDecoded, &m, [&samples] { ++samples; });

    double idle = 0, views = 0, wall = 0;
    int polled = 0;
    for (auto _ : state) {
        idle += bench::runFor(WindowMs);

        m.ViweMotorButton->click();
        m.WiewIoButton->click();
        const int before = samples;
        views += bench::runFor(WindowMs);
        polled += samples - before;
        m.FPodgladSilniki->CloseButton->click();
        m.FPodgladWejscia->closeButton->click();
        bench::runFor(200); // the last replies come in
        wall += 2.0 * WindowMs / 1000.0;
        state.SetIterationTime(2.0 * WindowMs / 1000.0);
    }
    const double n = double(state.iterations());
    const double window = WindowMs / 1000.0;
    state.counters["idle_cpu_pct"] = 100.0 * idle / n / window;
    state.counters["views_cpu_pct"] = 100.0 * views / n / window;
    state.counters["ratio"] = idle > 0 ? views / idle : 0.0;
    state.counters["motor_samples_per_s"] = polled / n / window;
}

} // namespace

BENCHMARK(BM_BothViewsPolling_vsIdleConnected)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(3);

int main(int argc, char **argv)
{
    return kv512::bench::runWidgetBenchmarks(argc, argv);
}
