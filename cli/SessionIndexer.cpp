/*
 * Adapts a `CliSession` to the gateway's indexer operations. `link` opens a fresh session, records
 * its device path and serial number, and passes the device's executed-line, link-ended and
 * USB-text signals to `onLine`, `onLost` and `onMessage`. Each operation checks `linked()`, calls
 * the session, and turns any failure into an `Outcome` with a short reason code through `failed`.
 * `watchForReturn` arms a `DeviceWatch` on a serial number so the gateway can link again when the
 * device comes back.
 */
#include "cli/SessionIndexer.h"

#include "device/DeviceSession.h"
#include "protocol/MessageCodes.h"
#include "transfer/ProgramCompare.h"

#include <QStringDecoder>
#include <QTimer>

namespace kv512::cli {

using gateway::Outcome;

// Only inherits `CliSession`'s constructors.
class SessionIndexer::Session : public CliSession
{
public:
    using CliSession::CliSession;
};

SessionIndexer::SessionIndexer(QString wanted, d2xx::LinuxSerialD2xx::Roots roots)
    : m_wanted(std::move(wanted)), m_roots(std::move(roots))
{
}

SessionIndexer::~SessionIndexer() = default;

bool SessionIndexer::linked() const
{
    return m_session && m_session->connected();
}

// Drops the old session first so its port is released before the new attempt. A failed connect
// maps Busy to port-busy, Ambiguous to ambiguous, and any other failure to no-device. The serial
// number is found by matching the session's device path in a fresh device list, and is left empty
// when nothing matches.
Outcome SessionIndexer::link()
{
    m_session.reset();
    auto session = std::make_unique<Session>(m_wanted.toStdString(), m_roots);
    if (!session->connect()) {
        const QString reason = session->failure() == CliSession::Failure::Busy        ? QStringLiteral("port-busy")
                               : session->failure() == CliSession::Failure::Ambiguous ? QStringLiteral("ambiguous")
                                                                                      : QStringLiteral("no-device");
        return Outcome::failure(reason, session->error());
    }
    m_session = std::move(session);
    m_path = QString::fromStdString(m_session->devicePath());
    m_serial.clear();
    for (const auto &d : CliSession::listDevices(m_roots))
        if (d.path == m_session->devicePath())
            m_serial = QString::fromStdString(d.serialNumber);
    // Cleared for each new link so that `onLost` fires once per link.
    m_lostSaid = false;
    if (DeviceSession *device = m_session->device()) {
        // The executed line (code 15), as the session reports it.
        QObject::connect(device, &DeviceSession::executedLineReported, device, [this](int line) {
            if (onLine)
                onLine(line);
        });
        // Told from the event loop, once the link's own handlers are done.
        QObject::connect(device, &DeviceSession::linkEnded, device, [this, s = m_session.get()](LinkEnd why) {
            // Defers the report to the event loop. A stale end is skipped: one from a session that
            // was replaced since, or one after the loss was already reported. The session pointer
            // is captured only to compare it.
            QTimer::singleShot(0, [this, s, why] {
                if (s != m_session.get() || m_lostSaid)
                    return;
                m_lostSaid = true;
                const QString reason = gateway::linkEndReason(int(why));
                if (onLost)
                    onLost(reason.isEmpty() ? QStringLiteral("link-lost") : reason);
            });
        });
        QObject::connect(device, &DeviceSession::usbTextReceived, device, [this](const QByteArray &text) {
            // The device's text is decoded as Windows-1250 before it is passed on.
            QStringDecoder decode("windows-1250");
            const QString shown = decode(text);
            if (onMessage)
                onMessage(shown);
        });
    }
    return Outcome::success();
}

// Returns false when no serial number is known, which is the case for a device given only by a
// path. The watch is created once and lists devices through a new `LinuxSerialD2xx` on each check.
// Earlier callbacks are disconnected so only the latest `back` runs. The result is what `arm`
// returns.
bool SessionIndexer::watchForReturn(std::function<void()> back)
{
    // The serial number of the device linked last, or the one asked for.
    std::string serial = m_serial.toStdString();
    if (serial.empty() && !m_wanted.isEmpty() && !m_wanted.contains(QLatin1Char('/')))
        serial = m_wanted.toStdString();
    if (serial.empty())
        return false;
    if (!m_watch) {
        m_watch = std::make_unique<DeviceWatch>(
            [roots = m_roots] { return d2xx::LinuxSerialD2xx(roots).deviceList(); });
    }
    QObject::disconnect(m_watch.get(), nullptr, nullptr, nullptr);
    QObject::connect(m_watch.get(), &DeviceWatch::deviceReturned, m_watch.get(),
                     [back = std::move(back)](const d2xx::SerialDeviceInfo &) { back(); });
    return m_watch->arm(serial);
}

void SessionIndexer::stopWatching()
{
    if (m_watch)
        m_watch->disarm();
}

// Prefers the reason the link ended with, and falls back to the session's failure kind. The
// message is "doing: why"; for example, `failed("run")` with no session error gives "run: the link
// to the device was lost".
Outcome SessionIndexer::failed(const QString &doing) const
{
    if (!m_session)
        return Outcome::failure(QStringLiteral("no-device"), QStringLiteral("the indexer is not linked"));
    QString reason = gateway::linkEndReason(int(m_session->lastEnd()));
    if (reason.isEmpty()) {
        switch (m_session->failure()) {
        case CliSession::Failure::Busy:
            reason = QStringLiteral("port-busy");
            break;
        case CliSession::Failure::NoDevice:
            reason = QStringLiteral("no-device");
            break;
        case CliSession::Failure::NoAnswer:
            reason = QStringLiteral("no-answer");
            break;
        default:
            reason = QStringLiteral("link-lost");
            break;
        }
    }
    const QString why = m_session->error().isEmpty() ? QStringLiteral("the link to the device was lost") : m_session->error();
    return Outcome::failure(reason, doing + QStringLiteral(": ") + why);
}

// Asks for the motor state and then the I/O state. A reply too short to decode fails as bad-reply
// rather than as a link failure.
Outcome SessionIndexer::sample(gateway::StatusSample &out)
{
    if (!linked())
        return failed(QStringLiteral("status"));
    std::vector<std::uint8_t> motors, io;
    if (!m_session->request(MsgMotorState, &motors) || !m_session->request(MsgIoState, &io))
        return failed(QStringLiteral("status"));
    if (!status::decodeMotorState(motors.data(), int(motors.size()), out.motors)
        || !status::decodeIoState(io.data(), int(io.size()), out.io))
        return Outcome::failure(QStringLiteral("bad-reply"), QStringLiteral("status: the device sent a short reply"));
    out.programRunning = m_session->programRunning();
    return Outcome::success();
}

// A run command that the device accepted still fails as not-started if the program is not running
// afterward.
Outcome SessionIndexer::run()
{
    if (!linked() || !m_session->runProgram())
        return failed(QStringLiteral("run"));
    if (!m_session->programRunning())
        return Outcome::failure(QStringLiteral("not-started"),
                                QStringLiteral("the indexer did not start (no program stored, or STOP held)"));
    return Outcome::success(QStringLiteral("program running"));
}

Outcome SessionIndexer::stop()
{
    if (!linked() || !m_session->haltProgram())
        return failed(QStringLiteral("stop"));
    return Outcome::success(QStringLiteral("program stopped"));
}

// A verify that found a difference is reported first, as different. A failure with its own message
// while the link held is bad-reply. Otherwise the link is blamed, naming "verify" when the data
// was written and verification asked for. On success, 42 commands with verify report "42 commands
// written and verified".
Outcome SessionIndexer::write(const ProgramBuffer &program, bool verify)
{
    if (!linked())
        return failed(QStringLiteral("write"));
    const TransferOutcome o = m_session->write(program, verify);
    if (o.verified && o.difference)
        return Outcome::failure(QStringLiteral("different"),
                                QStringLiteral("the program written is not the program stored: różni się ")
                                    + differenceText(o.difference));
    if (!o.ok) {
        if (!o.failure.isEmpty() && !o.linkLost)
            return Outcome::failure(QStringLiteral("bad-reply"), QStringLiteral("write: ") + o.failure);
        return failed(o.written && verify ? QStringLiteral("verify") : QStringLiteral("write"));
    }
    return Outcome::success(QStringLiteral("%1 commands written%2")
                                .arg(program.commandCount())
                                .arg(verify ? QStringLiteral(" and verified") : QString()));
}

// Maps failures the same way `write` does. The success message gives the number of commands read
// into `out`.
Outcome SessionIndexer::read(ProgramBuffer &out)
{
    if (!linked())
        return failed(QStringLiteral("read"));
    const TransferOutcome o = m_session->read(out);
    if (!o.ok) {
        if (!o.failure.isEmpty() && !o.linkLost)
            return Outcome::failure(QStringLiteral("bad-reply"), QStringLiteral("read: ") + o.failure);
        return failed(QStringLiteral("read"));
    }
    return Outcome::success(QStringLiteral("%1 commands read").arg(out.commandCount()));
}

} // namespace kv512::cli
