#include "device/DeviceSession.h"

#include "common/ShellModel.h"
#include "link/UsbLink.h"
#include "protocol/MessageCodes.h"

#include <QMetaMethod>

namespace kv512 {

namespace {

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
    // Every code the link passes on comes here; the link refuses its own.
    for (int code = 0; code < 256; ++code)
        m_link.setHandler(std::uint8_t(code), [this](const ReceivedFrame &f) { route(f); });
    m_link.setFrameObserver([this](const ReceivedFrame &f) {
        // The copy of the payload only when someone listens.
        static const QMetaMethod signal = QMetaMethod::fromSignal(&DeviceSession::frameReceived);
        if (isSignalConnected(signal))
            emit frameReceived(f.code(), f.runningFlag() == 1, bytes(f.payload()));
    });
    m_link.setEndObserver([this](LinkEnd why) { emit linkEnded(why); });
}

DeviceSession::~DeviceSession()
{
    for (int code = 0; code < 256; ++code)
        m_link.setHandler(std::uint8_t(code), {});
    m_link.setFrameObserver({});
    m_link.setEndObserver({});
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
        emit deviceInfoReplied(f.p(payload::deviceinfo::Major), f.p(payload::deviceinfo::Minor));
        return;
    case MsgUsbText:
        emit usbTextReceived(bytes(usbTextBytes(f)));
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
    default:
        // 0, 12, 13, 16, 22, 26, 27 and above 29: nothing beyond the prologue.
        return;
    }
}

bool DeviceSession::connected() const
{
    return m_link.connected();
}

void DeviceSession::SendFrame(std::uint8_t code, const std::uint8_t *payload, int length)
{
    m_link.SendFrame(code, payload, length);
}

LinkEnd DeviceSession::lastEnd() const
{
    return m_link.lastEnd();
}

void DeviceSession::queryMotorState()
{
    SendFrame(MsgMotorState, {payload::Lead});
}

void DeviceSession::queryIoState()
{
    SendFrame(MsgIoState, {payload::Lead});
}

void DeviceSession::askVersion()
{
    SendFrame(MsgDeviceInfo, {payload::Lead});
}

void DeviceSession::startProgram()
{
    SendFrame(MsgProgramStart, {payload::Lead});
}

void DeviceSession::stopProgram()
{
    SendFrame(MsgProgramStop, {payload::Lead});
}

void DeviceSession::enterFirmwareUpdate()
{
    SendFrame(MsgFirmwareEnter, {payload::Lead});
}

void DeviceSession::resetDevice()
{
    SendFrame(MsgDeviceReset, {payload::Lead});
}

void DeviceSession::ConnectButtonClick()
{
    if (m_link.connected())
        return;
    m_link.ConnectButtonClick();
    if (!m_link.connected() && m_link.lastEnd() == LinkEnd::PortBusy)
        m_shell.pushStatus(QString::fromUtf8(BusyText));
}

} // namespace kv512
