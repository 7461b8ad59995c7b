#pragma once

// What the station-against-kv512-sim benchmarks share: the process CPU
// clock, a stretch of event loop, and kv512-sim in a process of its own
// with a private runtime folder and its EEPROM in memory. Header-only: each
// benchmark names its own simulator binary with KV512_SIM_BINARY.

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <ctime>

namespace kv512::bench {

// CPU seconds used by this process so far.
inline double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Runs the event loop for `ms` of wall time; returns the CPU seconds used.
inline double runFor(int ms)
{
    const double start = cpuSeconds();
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return cpuSeconds() - start;
}

class SimulatorProcess
{
public:
    // `extraArgs` after "--quiet --no-state", such as "--pace".
    explicit SimulatorProcess(const QString &binary, const QStringList &extraArgs = {})
    {
        QFile::setPermissions(m_runtime.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        m_process.setProcessEnvironment(env);
        m_process.setProgram(binary);
        m_process.setArguments(QStringList{QStringLiteral("--quiet"), QStringLiteral("--no-state")} + extraArgs);
        m_process.start();
        m_started = m_process.waitForStarted(5000);
    }
    ~SimulatorProcess() { stop(); }
    SimulatorProcess(const SimulatorProcess &) = delete;
    SimulatorProcess &operator=(const SimulatorProcess &) = delete;

    // Stops the simulator; returns what it printed.
    QString stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return {};
        ::kill(pid_t(m_process.processId()), SIGTERM);
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
        return QString::fromLocal8Bit(m_process.readAllStandardOutput());
    }

    QString runtime() const { return m_runtime.path(); }
    QString devicesDir() const { return m_runtime.path() + QStringLiteral("/kv512/devices"); }
    bool waitForAnnouncement()
    {
        QElapsedTimer t;
        t.start();
        while (m_started && t.elapsed() < 10000) {
            if (!QDir(devicesDir()).entryList(QDir::Files).isEmpty())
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

} // namespace kv512::bench
