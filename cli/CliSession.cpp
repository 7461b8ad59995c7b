/*
 * Turns the asynchronous device stack into blocking calls for the command line. connect() picks
 * one indexer and builds a driver, UsbLink, DeviceSession and ProgramTransfer on top of each
 * other; the CliSession itself relays the transfer's sends to the DeviceSession. Incoming frames
 * and the transfer outcome only update member flags. write(), read() and request() then run
 * wait(), a nested event loop that polls those flags until they say done or the link drops. Link
 * ends and timeouts become one Failure and a one-line m_error, and only the first failure is kept.
 * connect() must succeed before any transfer or request.
 */
#include "cli/CliSession.h"

#include "link/DeviceChoice.h"
#include "protocol/MessageCodes.h"
#include "transfer/TransferReplies.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

namespace kv512::cli {

using d2xx::LinuxSerialD2xx;
using d2xx::SerialDeviceInfo;

namespace {

// Time the link needs to give up on a request (three time-outs of 700 ms)
// and a margin: a wait never outlasts it.
constexpr int GiveUpMs = 3 * 700 + 1500;

QString pathText(const std::string &path)
{
    return QString::fromStdString(path);
}

QString indexerName()
{
    // The description is built from its pointer and size, so it needs no terminating zero.
    return QString::fromUtf8(IndexerDescription.data(), qsizetype(IndexerDescription.size()));
}

// "SIM-1 on /dev/pts/3, SIM-2 on /dev/pts/4": every indexer that could be
// meant, by serial number and port.
QString devicesText(const std::vector<SerialDeviceInfo> &devices)
{
    QStringList named;
    for (const SerialDeviceInfo &d : devices)
        named << (d.serialNumber.empty() ? QStringLiteral("(no serial number)") : pathText(d.serialNumber))
                     + QStringLiteral(" on ") + pathText(d.path);
    return named.join(QStringLiteral(", "));
}

QString ambiguityText(const DeviceChoice &choice)
{
    // With no --device, the candidates differ by serial number. When the wanted serial number is
    // shared, for example two devices that both carry SIM-1, only a path can pick one.
    if (choice.wanted.empty())
        return QStringLiteral("%1 devices found, serial numbers %2: pick one with --device SERIAL")
            .arg(choice.candidates.size())
            .arg(devicesText(choice.candidates));
    return QStringLiteral("%1 devices carry serial number %2 (%3): pick one with --device PATH")
        .arg(choice.candidates.size())
        .arg(pathText(choice.wanted), devicesText(choice.candidates));
}

} // namespace

CliSession::CliSession(std::string device, LinuxSerialD2xx::Roots roots)
    : m_wanted(std::move(device))
    , m_roots(std::move(roots))
    , m_program(std::make_unique<ProgramBuffer>())
{
}

CliSession::~CliSession()
{
    // Teardown runs from the top of the stack down: the link is closed first, then the transfer,
    // device session and link are released.
    close();
    // The transfer sends through the session, which sits on the link.
    m_transfer.reset();
    m_device.reset();
    m_link.reset();
}

std::vector<SerialDeviceInfo> CliSession::listDevices(const LinuxSerialD2xx::Roots &roots)
{
    return LinuxSerialD2xx(roots).scan();
}

bool CliSession::connect()
{
    const DeviceChoice choice = chooseDevice(listDevices(m_roots), m_wanted);
    // Set before the switch so every early return reports NoDevice unless Ambiguous overrides it.
    // It is cleared to None only on full success.
    m_failure = Failure::NoDevice;
    switch (choice.outcome) {
    case DeviceChoice::Outcome::Chosen:
        m_chosenPath = choice.device.path;
        break;
    case DeviceChoice::Outcome::NoneFound:
        m_error = QStringLiteral("no device: no %1 is attached or announced").arg(indexerName());
        return false;
    case DeviceChoice::Outcome::NotFound:
        // The wording depends on whether --device was taken as a path or as a serial number.
        m_error = (choice.wantedIsPath ? QStringLiteral("no %1 at %2") : QStringLiteral("no %1 with serial number or path %2"))
                      .arg(indexerName(), pathText(m_wanted))
            + QStringLiteral(" (kv512 devices lists what is attached)");
        return false;
    case DeviceChoice::Outcome::Ambiguous:
        m_failure = Failure::Ambiguous;
        m_error = ambiguityText(choice);
        return false;
    }

    // The driver sees the chosen device alone, so that opening by
    // description, as the station does, opens exactly that one.
    LinuxSerialD2xx::Roots roots = m_roots;
    // This limits scanning to the chosen path, so opening by description cannot reach a second
    // attached indexer.
    roots.onlyPath = m_chosenPath;
    m_driver = std::make_unique<LinuxSerialD2xx>(roots);
    m_link = std::make_unique<UsbLink>(m_shell, *m_driver);
    m_device = std::make_unique<DeviceSession>(*m_link, m_shell);
    m_transfer = std::make_unique<ProgramTransfer>(*this, m_shell, *this, m_window, m_tenths, m_clock);
    // Storing the outcome is what ends the first wait in runTransfer.
    m_transfer->setOutcomeHandler([this](const TransferOutcome &o) { m_outcome = o; });
    routeTransferReplies(*m_device, *m_transfer, m_device.get());
    QObject::connect(m_device.get(), &DeviceSession::linkEnded, m_device.get(), [this] { linkLost(); });
    // Every frame: its running flag, and the reply a single request awaits.
    QObject::connect(m_device.get(), &DeviceSession::frameReceived, m_device.get(),
                     [this](std::uint8_t code, bool running, const QByteArray &payload) {
                         // The running flag is refreshed from every frame, not only from awaited
                         // replies.
                         m_runningFlag = running ? 1 : 0;
                         // This clears the flag that endTransfer raised, which ends the second
                         // wait in runTransfer.
                         if (code == MsgTransferEnd)
                             m_endPending = false;
                         // The payload is copied only for the code that the current request
                         // awaits.
                         if (code == m_awaitedCode) {
                             m_reply.assign(payload.begin(), payload.end());
                             m_replied = true;
                         }
                     });

    QObject::connect(&m_window, &KompilacjaModel::barChanged, [this](int position, int maximum) {
        // With no progress callback, bar changes are ignored.
        if (m_progress)
            m_progress(position, maximum);
    });

    // This resets any loss recorded by an earlier connect so that wait() does not quit at once.
    m_linkDown = false;
    m_link->Open();
    if (!m_link->connected()) {
        // A busy port becomes Busy. Any other open failure keeps NoDevice and is blamed on
        // permissions.
        if (m_link->lastEnd() == LinkEnd::PortBusy) {
            m_failure = Failure::Busy;
            m_error = QStringLiteral("%1 is in use by another program (the station or another kv512)")
                          .arg(pathText(m_chosenPath));
        } else {
            m_error = QStringLiteral("cannot open %1 (no permission: see the README)").arg(pathText(m_chosenPath));
        }
        return false;
    }
    m_failure = Failure::None;
    m_error.clear();
    return true;
}

void CliSession::close()
{
    // Closing is skipped when there is no link or it is already down, so the destructor can call
    // this after an explicit close().
    if (m_link && m_link->connected())
        m_link->Close();
}

void CliSession::linkLost()
{
    // This is the flag that wait() polls. The transfer is told as well so it can finish with a
    // link-lost outcome.
    m_linkDown = true;
    if (m_transfer)
        m_transfer->linkLost();
}

void CliSession::beginWrite(const HeaderBlock &header)
{
    if (m_device)
        m_device->beginWrite(header);
}

void CliSession::writeRecord(const CommandBlock &block)
{
    if (m_device)
        m_device->writeRecord(block);
}

void CliSession::endTransfer()
{
    if (!m_device)
        return;
    // The indexer stores the program when the end frame arrives: its
    // answer is awaited.
    m_endPending = true;
    m_device->endTransfer();
}

void CliSession::beginRead()
{
    if (m_device)
        m_device->beginRead();
}

void CliSession::readRecord(int number)
{
    if (m_device)
        m_device->readRecord(number);
}

void CliSession::startProgram()
{
    if (m_device)
        m_device->startProgram();
}

void CliSession::stopProgram()
{
    if (m_device)
        m_device->stopProgram();
}

bool CliSession::askSaveAndClear()
{
    // A command line has no one to ask, so the buffer is always cleared and the answer is yes.
    m_program->clear();
    return true;
}

void CliSession::wait(const std::function<bool()> &done)
{
    QEventLoop loop;
    QTimer check;
    // Polled every millisecond. The condition is checked before exec so a wait that is already
    // satisfied starts no loop.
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
    // This turns a dropped link into a recorded failure unless one is already set.
    noteLinkEnd();
}

CliSession::Failure CliSession::failureFor(LinkEnd end)
{
    switch (end) {
    case LinkEnd::NoAnswer:
        return Failure::NoAnswer;
    case LinkEnd::PortBusy:
        return Failure::Busy;
    case LinkEnd::NotOpened:
        return Failure::NoDevice;
    case LinkEnd::None:
        return Failure::None;
    case LinkEnd::Operator:
    case LinkEnd::Unplugged:
    // These ends have no failure of their own and fall through to LinkLost.
    case LinkEnd::WriteFailed:
        break;
    }
    return Failure::LinkLost;
}

void CliSession::fail(Failure failure)
{
    m_failure = failure;
    switch (failure) {
    case Failure::NoAnswer:
        m_error = QStringLiteral("the device did not answer");
        break;
    case Failure::Busy:
        m_error = QStringLiteral("the device is in use by another program");
        break;
    case Failure::NoDevice:
    case Failure::Ambiguous:
        m_error = QStringLiteral("the device could not be opened");
        break;
    case Failure::LinkLost:
    // A lost link with no known cause is still reported as LinkLost, never as success.
    case Failure::None:
        m_failure = Failure::LinkLost;
        m_error = QStringLiteral("the link to the device was lost");
        break;
    }
}

void CliSession::noteLinkEnd()
{
    // Only the first failure is kept. A later wait cannot overwrite the reason given by request()
    // or connect().
    if (!m_linkDown || m_failure != Failure::None)
        return;
    fail(failureFor(m_link ? m_link->lastEnd() : LinkEnd::None));
}

TransferOutcome CliSession::runTransfer(const std::function<void()> &start)
{
    // Both flags are reset so the outcome or end answer of a previous transfer cannot end this
    // wait.
    m_outcome.reset();
    m_endPending = false;
    start();
    wait([this] { return m_outcome.has_value(); });
    TransferOutcome outcome = m_outcome.value_or(TransferOutcome{});
    // No outcome means the wait ended because the link dropped.
    if (!m_outcome)
        outcome.linkLost = true;
    // The indexer stores the program (or gives up a stopped transfer) when
    // the end frame arrives: wait for its answer.
    if ((outcome.ok || outcome.stopped) && !m_linkDown)
        wait([this] { return !m_endPending; });
    // A loss during the wait for the end answer turns an ok outcome into a failure.
    if (m_linkDown) {
        outcome.linkLost = true;
        outcome.ok = false;
    }
    return outcome;
}

TransferOutcome CliSession::write(const ProgramBuffer &program, bool verify)
{
    *m_program = program;
    // The transfer reads this setting from the window to decide whether to read back and compare.
    m_window.setVerifyAfterWrite(verify);
    return runTransfer([this] { m_transfer->startWrite(); });
}

TransferOutcome CliSession::read(ProgramBuffer &out)
{
    // The gauge has no range until the header tells the command count.
    m_window.setBarRange(0);
    TransferOutcome outcome = runTransfer([this] { m_transfer->startRead(); });
    // out is changed only after a complete read. On failure it keeps what the caller had.
    if (outcome.ok)
        out = *m_program;
    return outcome;
}

void CliSession::stopTransfer()
{
    // Stopping is asked only while a transfer runs, so a signal handler may call this at any time.
    if (m_transfer && m_transfer->running())
        m_transfer->stopTransfer();
}

bool CliSession::request(std::uint8_t code, std::vector<std::uint8_t> *replyPayload)
{
    if (!connected()) {
        // The link may have gone between two requests (status --watch).
        m_linkDown = true;
        noteLinkEnd();
        return false;
    }
    // Each request clears the reply flag, then awaits one code. Only start, stop and the two state
    // queries are accepted.
    m_replied = false;
    m_awaitedCode = code;
    switch (code) {
    case MsgMotorState:
        m_device->queryMotorState();
        break;
    case MsgIoState:
        m_device->queryIoState();
        break;
    case MsgProgramStart:
        m_device->startProgram();
        break;
    case MsgProgramStop:
        m_device->stopProgram();
        break;
    default:
        // Not a request of the lead byte alone: nothing is sent, and the
        // caller is told so rather than left with an empty reason.
        m_awaitedCode = -1;
        m_failure = Failure::NoAnswer;
        m_error = QStringLiteral("code %1 is not a request kv512 sends").arg(code);
        return false;
    }
    QElapsedTimer since;
    since.start();
    // Waits up to GiveUpMs, which is 3 × 700 + 1500 = 3600 ms, or until the link drops.
    wait([&] { return m_replied || since.elapsed() > GiveUpMs; });
    // Reset so later frames with the same code no longer overwrite m_reply.
    m_awaitedCode = -1;
    // A timeout is reported as NoAnswer unless a link failure was already recorded.
    if (!m_replied && m_failure == Failure::None)
        fail(Failure::NoAnswer);
    if (m_replied && replyPayload)
        *replyPayload = m_reply;
    return m_replied;
}

bool CliSession::runProgram()
{
    // The start is confirmed by the device echoing MsgProgramStart, not just by sending it.
    return request(MsgProgramStart);
}

bool CliSession::haltProgram()
{
    return request(MsgProgramStop);
}

} // namespace kv512::cli
