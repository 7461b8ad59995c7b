/*
 * Sits between the USB link and the rest of the station. Incoming, it installs one handler for
 * every frame code and routes each reply either to a signal carrying its payload or to a status
 * line. It also passes on frames seen, link endings and link reports. Outgoing, each request is
 * one SendFrame with its code and payload. The constructor installs the link's callbacks and the
 * destructor removes all of them, so the link stops calling in once the session is gone.
 */
#include "device/DeviceSession.h"

#include "common/ShellModel.h"
#include "device/StatusTexts.h"
#include "link/UsbLink.h"
#include "protocol/BigEndian.h"
#include "protocol/MessageCodes.h"

#include <QMetaMethod>

namespace kv512 {

namespace {

// The QByteArray constructor copies the bytes, so a signal's payload stays valid after the frame
// is gone.
QByteArray bytes(std::span<const std::uint8_t> span)
{
    return QByteArray(reinterpret_cast<const char *>(span.data()), qsizetype(span.size()));
}

} // namespace

DeviceSession::DeviceSession(UsbLink &link, ShellModel &shell, QObject *parent)
    : QObject(parent)
    , m_link(link)
    , m_shell(shell)
{
    // Every code the link passes on comes here.
    for (int code = 0; code < 256; ++code)
        m_link.setHandler(std::uint8_t(code), [this](const ReceivedFrame &f) { route(f); });
    m_link.setFrameObserver([this](const ReceivedFrame &f) {
        // The copy of the payload only when someone listens.
        static const QMetaMethod signal = QMetaMethod::fromSignal(&DeviceSession::frameReceived);
        if (isSignalConnected(signal))
            emit frameReceived(f.code(), f.runningFlag() == 1, bytes(f.payload()));
    });
    m_link.setEndObserver([this](LinkEnd why) { emit linkEnded(why); });
    m_link.setReporter([this](LinkReport what, int number) { report(what, number); });
}

DeviceSession::~DeviceSession()
{
    // The handlers capture `this`; clearing them keeps the link from calling into a destroyed
    // session.
    for (int code = 0; code < 256; ++code)
        m_link.setHandler(std::uint8_t(code), {});
    m_link.setFrameObserver({});
    m_link.setEndObserver({});
    m_link.setReporter({});
}

void DeviceSession::report(LinkReport what, int number)
{
    m_shell.pushStatus(statustext::of(what, number));
}

void DeviceSession::route(const ReceivedFrame &f)
{
    switch (f.code()) {
    case MsgMotorState:
        emit motorStateReplied(bytes(f.payload()));
        return;
    case MsgIoState:
        emit ioStateReplied(bytes(f.payload()));
        return;
    case MsgDeviceInfo:
        // The version is two single payload bytes read with f.p, not the whole payload.
        emit deviceInfoReplied(f.p(payload::deviceinfo::Major), f.p(payload::deviceinfo::Minor));
        return;
    case MsgUsbText:
        emit usbTextReceived(bytes(usbTextBytes(f)));
        return;
    case MsgProgramLine:
        // A report too short to carry the line names none; reading its
        // missing bytes as 0 would mark line 0 as executed.
        if (f.payloadLength() >= payload::programline::Size)
            emit executedLineReported(be::get16(f.payload().data() + payload::programline::Line));
        return;
    case MsgWriteRecord:
        emit writeAcknowledged(bytes(f.payload()));
        return;
    case MsgTransferEnd:
        emit transferEnded(bytes(f.payload()));
        return;
    case MsgReadBegin:
        emit readHeaderReplied(bytes(f.payload()));
        return;
    case MsgReadRecord:
        emit commandBlockReplied(bytes(f.payload()));
        return;
    case MsgFirmwareEnter:
        emit firmwareEntered();
        return;
    case MsgFirmwareReady:
        emit firmwareReady();
        return;
    case MsgFirmwareDone:
        emit firmwareDone();
        return;
    case MsgFirmwareFailed:
        emit firmwareFailed();
        return;
    case MsgSetOutput:
    case MsgSetMode:
    case MsgSetVmin:
    case MsgSetVmax:
    case MsgSetAmax:
    case MsgSetVdest:
    case MsgSetXdest:
    case MsgLinkReady:
    case MsgJogUp:
    case MsgJogDown:
        // Replies to direct settings, jogs and link-ready become a status line built from the code
        // and the motor byte of the payload.
        m_shell.pushStatus(statustext::ofReply(f.code(), f.p(payload::direct::Motor)));
        return;
    default:
        // 0, 12, 13, 16, 22, 26, 27 and above 29: nothing beyond the prologue.
        return;
    }
}

bool DeviceSession::connected() const
{
    return m_link.connected();
}

void DeviceSession::send(std::uint8_t code, const std::uint8_t *payload, int length)
{
    m_link.SendFrame(code, payload, length);
}

void DeviceSession::sendLead(std::uint8_t code)
{
    // Requests without arguments all use this form: the one lead byte, sent with the length
    // payload::ShortSize.
    const std::uint8_t lead = payload::Lead;
    send(code, &lead, payload::ShortSize);
}

LinkEnd DeviceSession::lastEnd() const
{
    return m_link.lastEnd();
}

void DeviceSession::queryMotorState()
{
    sendLead(MsgMotorState);
}

void DeviceSession::queryIoState()
{
    sendLead(MsgIoState);
}

void DeviceSession::setOutput(int output, bool on)
{
    const auto p = outputPayload(output, on);
    send(MsgSetOutput, p.data(), int(p.size()));
}

void DeviceSession::sendDirect(const DirectMessage &message)
{
    // Only the direct-control codes go out this way.
    if (!isDirectControl(message.code))
        return;
    send(message.code, message.payload.data(), int(message.payload.size()));
}

void DeviceSession::beginWrite(const HeaderBlock &header)
{
    send(MsgWriteBegin, header.data(), int(header.size()));
}

void DeviceSession::writeRecord(const CommandBlock &block)
{
    send(MsgWriteRecord, block.data(), int(block.size()));
}

void DeviceSession::endTransfer()
{
    sendLead(MsgTransferEnd);
}

void DeviceSession::beginRead()
{
    sendLead(MsgReadBegin);
}

void DeviceSession::readRecord(int number)
{
    const auto p = recordRequest(number);
    // recordRequest encodes the record number into the request's payload.
    send(MsgReadRecord, p.data(), int(p.size()));
}

void DeviceSession::askVersion()
{
    sendLead(MsgDeviceInfo);
}

void DeviceSession::startProgram()
{
    sendLead(MsgProgramStart);
}

void DeviceSession::stopProgram()
{
    sendLead(MsgProgramStop);
}

void DeviceSession::enterFirmwareUpdate()
{
    sendLead(MsgFirmwareEnter);
}

void DeviceSession::resetDevice()
{
    sendLead(MsgDeviceReset);
}

void DeviceSession::ConnectButtonClick()
{
    // No second Connect while linked.
    if (m_link.connected())
        return;
    m_link.ConnectButtonClick();
    // Of the ways Connect can fail, only a busy port gets a status line from here.
    if (!m_link.connected() && m_link.lastEnd() == LinkEnd::PortBusy)
        m_shell.pushStatus(statustext::portBusy());
}

} // namespace kv512
