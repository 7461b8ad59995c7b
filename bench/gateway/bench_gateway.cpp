// kv512 serve against kv512-sim and a mosquitto broker on loopback, each a
// process of its own: the time from an input switched at the simulator
// (its console's "in" command) to the status message at a subscriber, and
// the gateway's CPU while linked and polling, against a bare 1 ms timer in
// this process over the same wall time.
#include "Broker.h"
#include "SimulatorProcess.h"
#include "gateway/MqttClient.h"
#include "gateway/Topics.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <fstream>

using namespace kv512;

namespace {

// CPU seconds of another process's threads so far, in nanoseconds'
// resolution: the first field of each /proc/PID/task/TID/schedstat.
double processCpuSeconds(qint64 pid)
{
    double total = 0;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        std::ifstream stat((tasks + "/" + tid + "/schedstat").toStdString());
        unsigned long long ns = 0;
        if (stat >> ns)
            total += double(ns) / 1e9;
    }
    return total;
}

template <typename Done>
bool waitUntil(Done done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const std::size_t i = std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

void BM_InputToStatusMessage_AndGatewayCpu(benchmark::State &state)
{
    test::Broker broker;
    if (!broker.start()) {
        state.SkipWithError("no mosquitto broker (scripts/install-deps.sh bench)");
        return;
    }
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    QProcess sim;
    sim.setProcessEnvironment(env);
    sim.start(QStringLiteral(KV512_SIM_BINARY), {"--quiet", "--no-state"});
    QProcess serve;
    serve.setProcessEnvironment(env);
    serve.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (!sim.waitForStarted(5000) || !waitUntil([&] { return !QDir(runtime.path() + "/kv512/devices").isEmpty(QDir::Files); }, 10000)) {
        state.SkipWithError("kv512-sim did not start");
        return;
    }
    serve.start(QStringLiteral(KV512_BINARY), {"serve", "--broker", broker.url(), "--name", "bench"});

    gateway::MqttClient::Options o;
    QString error;
    gateway::BrokerAddress::parse(broker.url(), o.broker, error);
    gateway::MqttClient sub(o);
    QByteArray state_;
    int inputSeen = -1;
    qint64 arrivedAt = 0;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&sub, &gateway::MqttClient::connected, [&] { sub.subscribe("kv512/bench/#", 0); });
    QObject::connect(&sub, &gateway::MqttClient::messageReceived, [&](const QString &t, const QByteArray &p, bool) {
        if (t.endsWith("/state"))
            state_ = p;
        if (t.endsWith("/status")) {
            const int in1 = QJsonDocument::fromJson(p).object().value("inputs").toArray().at(0).toBool() ? 1 : 0;
            if (in1 != inputSeen) {
                inputSeen = in1;
                arrivedAt = clock.nsecsElapsed();
            }
        }
    });
    sub.start();
    if (!waitUntil([&] { return state_ == "online" && inputSeen == 0; }, 15000)) {
        state.SkipWithError("the gateway did not come online");
        return;
    }
    // The read on linking is over once the program is there; settle.
    waitUntil([] { return false; }, 500);

    std::vector<double> latencies;
    double bare = 0, gatewayCpu = 0;
    const int cpuMs = 4000;
    for (auto _ : state) {
        for (int i = 0; i < 40; ++i) {
            const int want = 1 - inputSeen;
            // Phases spread over the polling period.
            waitUntil([] { return false; }, 20 + (i * 37) % 100);
            const qint64 sent = clock.nsecsElapsed();
            sim.write(QByteArray("in 1 ") + QByteArray::number(want) + "\n");
            sim.waitForBytesWritten(1000);
            if (!waitUntil([&] { return inputSeen == want; }, 2000)) {
                state.SkipWithError("no status message for the input");
                return;
            }
            latencies.push_back(double(arrivedAt - sent) / 1e6);
        }
        // CPU: the gateway linked and polling, nothing changing, and a bare
        // 1 ms timer here, over the same wall time.
        const double before = processCpuSeconds(serve.processId());
        waitUntil([] { return false; }, cpuMs);
        gatewayCpu = processCpuSeconds(serve.processId()) - before;
        {
            QTimer timer;
            timer.setTimerType(Qt::PreciseTimer);
            timer.setInterval(1);
            QObject::connect(&timer, &QTimer::timeout, [] {});
            timer.start();
            bare = bench::runFor(cpuMs);
        }
    }
    state.counters["latency_median_ms"] = percentile(latencies, 0.5);
    state.counters["latency_p95_ms"] = percentile(latencies, 0.95);
    state.counters["latency_max_ms"] = percentile(latencies, 1.0);
    state.counters["gateway_cpu_%"] = 100.0 * gatewayCpu / (cpuMs / 1000.0);
    state.counters["bare_1ms_timer_cpu_%"] = 100.0 * bare / (cpuMs / 1000.0);
    state.counters["ratio"] = bare > 0 ? gatewayCpu / bare : 0;

    sub.stop();
    serve.terminate();
    serve.waitForFinished(5000);
    sim.terminate();
    sim.waitForFinished(5000);
}
BENCHMARK(BM_InputToStatusMessage_AndGatewayCpu)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
