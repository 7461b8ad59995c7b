#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

namespace kv512::test {

// How the kv512 binary is started: what its standard input and output are.
struct Kv512Setup
{
    QByteArray input;          // fed to standard input (a pipe) when not null
    QString outputFile;        // standard output goes there (/dev/full) when set
    bool terminalIn = false;   // standard input is a pseudo-terminal
    bool terminalOut = false;  // standard output is a pseudo-terminal
    qint64 fileSizeLimit = -1; // RLIMIT_FSIZE of the process, bytes
    int timeoutMs = 30000;
};

struct Kv512Result
{
    int code = -1;   // the exit code; -1 when it did not end in time, -2 when a signal ended it
    QByteArray out;
    QString err;
};

// A pseudo-terminal's two ends, for a process that must see a terminal.
class TestTerminal
{
public:
    TestTerminal()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master >= 0 && ::grantpt(m_master) == 0 && ::unlockpt(m_master) == 0)
            m_slave = ::open(::ptsname(m_master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    ~TestTerminal()
    {
        if (m_slave >= 0)
            ::close(m_slave);
        if (m_master >= 0)
            ::close(m_master);
    }
    TestTerminal(const TestTerminal &) = delete;
    TestTerminal &operator=(const TestTerminal &) = delete;
    int slave() const { return m_slave; }

private:
    int m_master = -1;
    int m_slave = -1;
};

// Starts `binary` with `args` in `env` as `setup` says and waits for its end.
inline Kv512Result runKv512(const QString &binary, const QStringList &args, const QProcessEnvironment &env,
                            const Kv512Setup &setup = {})
{
    TestTerminal terminal;
    QProcess p;
    p.setProcessEnvironment(env);
    if (!setup.outputFile.isEmpty())
        p.setStandardOutputFile(setup.outputFile);
    if (setup.input.isNull() && !setup.terminalIn)
        p.setStandardInputFile(QProcess::nullDevice());
    const int slave = terminal.slave();
    const bool in = setup.terminalIn;
    const bool out = setup.terminalOut;
    const qint64 limit = setup.fileSizeLimit;
    p.setChildProcessModifier([slave, in, out, limit] {
        if (in)
            ::dup2(slave, STDIN_FILENO);
        if (out)
            ::dup2(slave, STDOUT_FILENO);
        if (limit >= 0) {
            const struct rlimit r{rlim_t(limit), rlim_t(limit)};
            ::setrlimit(RLIMIT_FSIZE, &r);
        }
    });
    p.start(binary, args);
    Kv512Result r;
    if (!p.waitForStarted(5000))
        return r;
    if (!setup.input.isNull()) {
        p.write(setup.input);
        p.closeWriteChannel();
    }
    if (!p.waitForFinished(setup.timeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = p.readAllStandardOutput();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace kv512::test
