#pragma once

#include "protocol/FrameCodec.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace kv512::test {

// The real kv512-sim binary on its pseudo-terminal, with a private runtime
// folder (where it announces itself) and a private state folder (its
// EEPROM). Tests of the station's device list start it the same way.
class SimProcess
{
public:
    SimProcess()
    {
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    ~SimProcess() { stop(); }

    QString runtimeDir() const { return sharedRuntime.isEmpty() ? runtime.path() : sharedRuntime; }
    QString devicesDir() const { return runtimeDir() + "/kv512/devices"; }
    QString stateDir() const { return state.path(); }

    bool start(const QStringList &extraArgs = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtimeDir());
        process.setProcessEnvironment(env);
        process.setProgram(KV512_SIM_BINARY);
        process.setArguments(QStringList{"--quiet", "--state-dir", state.path()} + extraArgs);
        process.start();
        return process.waitForStarted(5000);
    }

    // Waits for an announcement file other than `other`; returns its path.
    QString waitForAnnouncement(const QString &other = {}, int timeoutMs = 10000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            for (const QString &name : QDir(devicesDir()).entryList(QDir::Files)) {
                const QString file = devicesDir() + "/" + name;
                if (file != other)
                    return file;
            }
            QThread::msleep(20);
        }
        return {};
    }

    static QStringList announcementLines(const QString &file)
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    // One line on the simulator's terminal.
    bool command(const QByteArray &line)
    {
        process.write(line + "\n");
        return process.waitForBytesWritten(5000);
    }

    bool stop(int sig = SIGTERM)
    {
        if (process.state() == QProcess::NotRunning)
            return true;
        ::kill(pid_t(process.processId()), sig);
        if (process.waitForFinished(10000))
            return true;
        process.kill();
        process.waitForFinished(5000);
        return false;
    }

    QTemporaryDir runtime;
    // Another simulator's runtime folder, to announce beside it (a line of
    // several on one PC); empty: its own.
    QString sharedRuntime;
    QTemporaryDir state;
    QProcess process;
};

// The station's way to open a serial device, with plain POSIX calls.
class PortFd
{
public:
    struct Termios2
    {
        tcflag_t c_iflag, c_oflag, c_cflag, c_lflag;
        cc_t c_line;
        cc_t c_cc[19];
        speed_t c_ispeed, c_ospeed;
    };

    explicit PortFd(const QString &path)
    {
        fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return;
        termios t{};
        ::tcgetattr(fd, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(fd, TCSANOW, &t);
        Termios2 t2{};
        if (::ioctl(fd, _IOR('T', 0x2A, Termios2), &t2) == 0) {
            t2.c_cflag &= ~tcflag_t(0010017);  // CBAUD
            t2.c_cflag |= tcflag_t(0010000);   // BOTHER
            t2.c_ispeed = t2.c_ospeed = 111111;
            baudSet = ::ioctl(fd, _IOW('T', 0x2B, Termios2), &t2) == 0;
        }
        ::tcflush(fd, TCIOFLUSH);
    }
    ~PortFd()
    {
        if (fd >= 0)
            ::close(fd);
    }

    bool send(std::uint8_t code, const std::vector<std::uint8_t> &payload)
    {
        const auto f = frame::encode(code, 0, payload);
        return ::write(fd, f.data(), f.size()) == ssize_t(f.size());
    }

    // Reads until a valid frame of `code` arrives; false on time-out.
    bool waitFor(std::uint8_t code, std::vector<std::uint8_t> *payload, int timeoutMs = 3000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, 50);
            if (p.revents & (POLLHUP | POLLERR))
                return false;
            int waiting = 0;
            if (::ioctl(fd, FIONREAD, &waiting) != 0 || waiting <= 0)
                continue;
            if (tryRead(code, payload))
                return true;
        }
        return false;
    }

    // One look at the line without waiting: true when a frame of `code`
    // has arrived.
    bool tryRead(std::uint8_t code, std::vector<std::uint8_t> *payload)
    {
        std::uint8_t buf[256];
        const ssize_t r = ::read(fd, buf, sizeof buf);
        for (ssize_t i = 0; i < r; ++i) {
            if (rx.putByte(buf[i]) && rx.code() == code) {
                if (payload)
                    payload->assign(rx.payload(), rx.payload() + rx.payloadLength());
                return true;
            }
        }
        return false;
    }

    // True once the line reports the hang-up of an unplugged device.
    bool waitForHangUp(int timeoutMs = 3000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, 50);
            int waiting = 0;
            if ((p.revents & POLLHUP) && ::ioctl(fd, FIONREAD, &waiting) != 0 && errno == EIO)
                return true;
        }
        return false;
    }

    int fd = -1;
    bool baudSet = false;
    frame::Receiver rx;
};

} // namespace kv512::test
