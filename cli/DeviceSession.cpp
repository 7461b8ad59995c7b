/*
 * Looks for attached devices whose description matches the link's device name and opens the one
 * wanted, chosen by canonical path or as the only one found. It then wires a driver, a link and a
 * program transfer together, with this object as the transfer's host and port. Every public
 * operation sends frames and then blocks in wait(), a local event loop that ends when a condition
 * holds or the link goes down. Replies reach the transfer through the per-code handlers set in
 * connect(); request() installs a handler of its own for the duration of one call. Once a link
 * ends, the failure and its one-line text are recorded from the shell's last status line.
 */
#include "cli/DeviceSession.h"

#include "protocol/MessageCodes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

namespace kv512::cli {

using d2xx::LinuxSerialD2xx;
using d2xx::SerialDeviceInfo;

namespace {

// Compared with the shell's second status line in noteLinkEnd() to tell a reply time-out from any
// other end of the link.
const QString NoAnswerStatus = QStringLiteral("Urządzenie nie odpowiada");

// Time the link needs to give up on a request (three time-outs of 700 ms)
// and a margin: a wait never outlasts it.
constexpr int GiveUpMs = 3 * 700 + 1500;

QString pathText(const std::string &path)
{
    return QString::fromStdString(path);
}

} // namespace

DeviceSession::DeviceSession(std::string devicePath, LinuxSerialD2xx::Roots roots)
    : m_wantedPath(std::move(devicePath))
    , m_roots(std::move(roots))
    , m_program(std::make_unique<ProgramBuffer>())
{
}

DeviceSession::~DeviceSession()
{
    close();
    // The transfer refers to the link through this object: it goes first.
    m_transfer.reset();
    m_link.reset();
}

std::vector<SerialDeviceInfo> DeviceSession::listDevices(const LinuxSerialD2xx::Roots &roots)
{
    return LinuxSerialD2xx(roots).scan();
}

// Candidates are only the scanned devices whose description equals the link's device name. With a
// wanted path, that path must match one of them. Without one, exactly one candidate must exist.
// Each call builds a new driver, link and transfer, which replace any from an earlier call.
bool DeviceSession::connect()
{
    const std::string wanted = UsbLink::DeviceDescription;
    std::vector<SerialDeviceInfo> all = listDevices(m_roots);
    std::vector<SerialDeviceInfo> candidates;
    for (const SerialDeviceInfo &d : all)
        if (d.description == wanted)
            candidates.push_back(d);

    // Set before the checks so that every early return reports NoDevice, including several
    // candidates found and a device that is found but cannot be opened; it is cleared only on
    // success.
    m_failure = Failure::NoDevice;
    if (!m_wantedPath.empty()) {
        // Both sides are canonicalised, so any other path that resolves to the same device is also
        // accepted.
        const std::string target = LinuxSerialD2xx::canonicalPath(m_wantedPath);
        auto it = std::find_if(candidates.begin(), candidates.end(), [&](const SerialDeviceInfo &d) {
            return LinuxSerialD2xx::canonicalPath(d.path) == target;
        });
        if (it == candidates.end()) {
            m_error = QStringLiteral("no %1 at %2 (kv512 devices lists what is attached)")
                          .arg(QString::fromStdString(wanted), pathText(m_wantedPath));
            return false;
        }
        m_chosenPath = it->path;
    } else if (candidates.empty()) {
        m_error = QStringLiteral("no device: no %1 is attached or announced").arg(QString::fromStdString(wanted));
        return false;
    } else if (candidates.size() > 1) {
        QStringList paths;
        for (const SerialDeviceInfo &d : candidates)
            paths << pathText(d.path);
        m_error = QStringLiteral("%1 devices found (%2): pick one with --device PATH")
                      .arg(candidates.size())
                      .arg(paths.join(QStringLiteral(", ")));
        return false;
    } else {
        m_chosenPath = candidates.front().path;
    }

    // The driver sees the chosen device alone, so that opening by
    // description, as the station does, opens exactly that one.
    LinuxSerialD2xx::Roots roots = m_roots;
    roots.onlyPath = m_chosenPath;
    m_driver = std::make_unique<LinuxSerialD2xx>(roots);
    m_link = std::make_unique<UsbLink>(m_shell, *this, *m_driver);
    m_transfer = std::make_unique<ProgramTransfer>(*this, m_shell, *this, m_window, m_tenths, m_clock);
    m_transfer->setOutcomeHandler([this](const TransferOutcome &o) { m_outcome = o; });

    ProgramTransfer *t = m_transfer.get();
    // The inner handler copies the transfer pointer, the member function and the code, so it
    // remains valid after connect() returns. Each routed reply also updates the program-running
    // flag. A transfer-end reply clears m_endPending, which sendFrame() set when the end frame
    // went out; runTransfer() waits on that.
    const auto route = [&](std::uint8_t code, void (ProgramTransfer::*reply)(const std::uint8_t *, int)) {
        m_link->setHandler(code, [this, t, reply, code](const ReceivedFrame &f) {
            m_runningFlag = f.runningFlag();
            const auto p = f.payload();
            (t->*reply)(p.data(), int(p.size()));
            if (code == MsgTransferEnd)
                m_endPending = false;
        });
    };
    route(MsgWriteRecord, &ProgramTransfer::onWriteAck);
    route(MsgTransferEnd, &ProgramTransfer::onTransferEnd);
    route(MsgReadBegin, &ProgramTransfer::onHeaderReply);
    route(MsgReadRecord, &ProgramTransfer::onCommandBlock);
    // The transfer moves the gauge of m_window; each change is passed on to the caller's Progress,
    // if one was given.
    QObject::connect(&m_window, &KompilacjaModel::barChanged, [this](int position, int maximum) {
        if (m_progress)
            m_progress(position, maximum);
    });

    // Cleared before opening so that a loss from an earlier link does not end the first wait() at
    // once.
    m_linkDown = false;
    m_link->Open();
    if (!m_link->connected()) {
        m_error = QStringLiteral("cannot open %1 (in use, or no permission: see the README)").arg(pathText(m_chosenPath));
        return false;
    }
    m_failure = Failure::None;
    m_error.clear();
    return true;
}

void DeviceSession::close()
{
    if (m_link && m_link->connected())
        m_link->Close();
}

void DeviceSession::linkLost()
{
    m_linkDown = true;
    if (m_transfer)
        m_transfer->linkLost();
}

bool DeviceSession::askSaveAndClear()
{
    m_program->clear();
    return true;
}

void DeviceSession::sendFrame(std::uint8_t code, const std::uint8_t *payload, int length)
{
    if (!m_link)
        return;
    if (code == MsgTransferEnd)
        m_endPending = true;
    m_link->SendFrame(payload, code, length);
}

// A 1 ms timer polls `done` and the link-down flag, because replies arrive through the same event
// loop. If either already holds, the loop is never entered. Every exit goes through noteLinkEnd().
void DeviceSession::wait(const std::function<bool()> &done)
{
    QEventLoop loop;
    QTimer check;
    check.setInterval(1);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done() || m_linkDown)
            loop.quit();
    });
    check.start();
    if (!done() && !m_linkDown)
        loop.exec();
    // The link closes inside its own handlers and reports why just after.
    if (m_linkDown)
        QCoreApplication::processEvents();
    noteLinkEnd();
}

void DeviceSession::noteLinkEnd()
{
    // Only the first failure is recorded; a later wait() on an already lost link keeps the earlier
    // reason and text.
    if (!m_linkDown || m_failure != Failure::None)
        return;
    if (m_shell.status2() == NoAnswerStatus) {
        m_failure = Failure::NoAnswer;
        m_error = QStringLiteral("the device did not answer");
    } else {
        m_failure = Failure::LinkLost;
        m_error = QStringLiteral("the link to the device was lost");
    }
}

// An outcome never delivered, for example because the link dropped first, becomes a default
// outcome marked linkLost. A link lost at any point, even after a successful outcome, turns the
// result into ok false with linkLost.
TransferOutcome DeviceSession::runTransfer(const std::function<void()> &start)
{
    m_outcome.reset();
    m_endPending = false;
    start();
    wait([this] { return m_outcome.has_value(); });
    TransferOutcome outcome = m_outcome.value_or(TransferOutcome{});
    if (!m_outcome)
        outcome.linkLost = true;
    // The indexer stores the program (or gives up a stopped transfer) when
    // the end frame arrives: wait for its answer.
    if ((outcome.ok || outcome.stopped) && !m_linkDown)
        wait([this] { return !m_endPending; });
    if (m_linkDown) {
        outcome.linkLost = true;
        outcome.ok = false;
    }
    return outcome;
}

TransferOutcome DeviceSession::write(const ProgramBuffer &program, bool verify)
{
    *m_program = program;
    m_window.setVerifyAfterWrite(verify);
    return runTransfer([this] { m_transfer->startWrite(); });
}

// The transfer fills m_program, and the caller's buffer is overwritten only when the read
// succeeded.
TransferOutcome DeviceSession::read(ProgramBuffer &out)
{
    // The gauge has no range until the header tells the command count.
    m_window.setBarRange(0);
    TransferOutcome outcome = runTransfer([this] { m_transfer->startRead(); });
    if (outcome.ok)
        out = *m_program;
    return outcome;
}

void DeviceSession::stopTransfer()
{
    if (m_transfer && m_transfer->running())
        m_transfer->stopTransfer();
}

// Gives up after GiveUpMs: 3 × 700 + 1500 = 3600 ms since the send. It also returns early if the
// link goes down. A stale reply cannot count because m_replied is cleared before the handler is
// set.
bool DeviceSession::request(std::uint8_t code, std::vector<std::uint8_t> *replyPayload)
{
    if (!connected())
        return false;
    m_replied = false;
    m_link->setHandler(code, [this](const ReceivedFrame &f) {
        m_runningFlag = f.runningFlag();
        const auto p = f.payload();
        m_reply.assign(p.begin(), p.end());
        m_replied = true;
    });
    m_link->SendFrame(code, {4});
    QElapsedTimer since;
    since.start();
    wait([&] { return m_replied || since.elapsed() > GiveUpMs; });
    // Removing the handler means a reply that arrives late is not stored into m_reply after this
    // call has returned.
    m_link->setHandler(code, {});
    if (m_replied && replyPayload)
        *replyPayload = m_reply;
    return m_replied;
}

bool DeviceSession::startProgram()
{
    return request(MsgProgramStart);
}

bool DeviceSession::stopProgram()
{
    return request(MsgProgramStop);
}

} // namespace kv512::cli
